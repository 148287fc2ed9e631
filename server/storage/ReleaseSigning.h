#pragma once
// Update installers are signed with an Ed25519 key kept beside the database; the client carries
// the public key and refuses an installer whose signature, served beside it as FILE.sig, does
// not verify. The signature covers a fixed label and the SHA-512 of the file, so that a large
// installer is hashed as a stream.

#include <filesystem>
#include <string>

namespace tafserver {

class Database;

// <folder of the database>/<its stem>-release.key
std::filesystem::path releaseKeyPath(const std::filesystem::path &database);

// Makes a new key unless the file exists; either way answers the public key in Base64, the
// value of ReleasePublicKey in the client's deployment file.
std::string makeReleaseKey(const std::filesystem::path &keyFile);

// Writes release + ".sig". Throws std::runtime_error when the key or the file is missing.
void signRelease(const std::filesystem::path &keyFile, const std::filesystem::path &release);

// The demo service: the demo key (whose public half the default deployment carries) when there
// is no key yet, a small stand-in installer for every release of the database under
// "aggiornamenti/" that has no file, and a signature for each.
void publishDemoReleases(Database &db, const std::filesystem::path &root,
                         const std::filesystem::path &keyFile);

} // namespace tafserver
