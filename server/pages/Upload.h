#pragma once
// The POST pages: image upload and the printed-card report. Fields arrive as raw bytes (text in
// Windows-1252, files as Base64 text with line breaks).

#include <filesystem>
#include <map>
#include <string>

namespace tafserver {

class Database;

using FormFields = std::map<std::string, std::string>;

// Empty text on success, otherwise an Italian message for the user. Nothing is stored unless
// the user's "user"/"pwd" are right and every image of the request is valid; the uploader is
// stored with the images. `address` is the client's (wrong passwords are counted per address).
std::string uploadImages(Database &db, const std::filesystem::path &root, const FormFields &form,
                         const std::string &address);

// Stores one "punto" with the user, the time and the client's address, for a registered user
// whose "user"/"pwd" are right.
std::string recordPrintedCard(Database &db, const FormFields &form, const std::string &address);

} // namespace tafserver
