#pragma once
// The archive's pictures are not an open folder: download_img answers give each image an
// address with an expiry and a signature, "immagini/<expiry>-<signature>/H501/0120/01_altim.png"
// (still ending in the image's extension), and only such addresses are served.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tafserver {

class Database;

// The signing key is kept in the database, so that every process serving it and every restart
// accept the same addresses until they expire.
void configureImageTokens(Database &db, std::chrono::seconds lifetime);

// "immagini/H501/0120/01_altim.png" as an address valid for the configured lifetime.
std::string signedImagePath(std::string_view stored);

// The stored path ("immagini/...") of a signed address's parts, when the signature holds and
// the expiry has not passed; nullopt otherwise.
std::optional<std::string> verifiedImagePath(std::string_view expiry, std::string_view signature,
                                             std::string_view rest);

// "<expiry>-<signature>" for `subject` (never an "immagini/..." path), valid for `lifetime`;
// and whether such a token holds for it and has not expired.
std::string serviceToken(std::string_view subject, std::chrono::seconds lifetime);
bool serviceTokenValid(std::string_view token, std::string_view subject);

// A name for `subject` that only the service can make (a keyed digest, 32 hex digits): stable,
// unlike a token, for folders that must not be guessed.
std::string serviceDigest(std::string_view subject);

// The route of signed addresses: expiry, signature, rest of the path.
inline constexpr const char *kSignedImageRoute =
    R"(/immagini/([0-9]{1,12})-([0-9a-f]{32})/([A-Za-z0-9_./-]{1,200}))";

} // namespace tafserver
