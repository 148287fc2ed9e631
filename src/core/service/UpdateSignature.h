#pragma once

#include <QByteArray>
#include <QString>

namespace tavix {

// Whether `signatureText` (the Base64 of an Ed25519 signature, as the service serves it beside
// the installer) signs the installer `file` with the raw 32-byte `publicKey`. The signature
// covers a fixed label and the file's SHA-512, so the file is read as a stream.
bool VerifyUpdateSignature(const QString &file, const QByteArray &signatureText,
                           const QByteArray &publicKey);

} // namespace tavix
