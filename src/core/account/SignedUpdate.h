#pragma once

#include <QString>

namespace tavix {

class ServiceSession;

// Downloads the installer at `address` into the private temporary folder with its signature
// (`address` + ".sig"), and only when the signature verifies with the deployment's release key
// puts it at `target`. Answers empty on success, else the Italian message for the user; a
// refused installer is saved nowhere.
QString FetchSignedUpdate(ServiceSession &session, const QString &address, const QString &target);

} // namespace tavix
