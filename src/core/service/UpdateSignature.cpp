/*
 * Checks a downloaded installer against its Ed25519 signature using OpenSSL. The file is streamed
 * through SHA-512, a fixed label is put in front of the digest, and that message is verified
 * against the decoded signature and the raw public key. Any failure along the way, from bad Base64
 * to an unreadable file, gives false.
 */
#include "core/service/UpdateSignature.h"

#include <QCryptographicHash>
#include <QFile>

#include <openssl/evp.h>

#include <memory>

namespace tavix {

namespace {

constexpr char kLabel[] = "Tavix release v1\n";

QByteArray signedMessage(const QString &file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha512);
    if (!hash.addData(&in))
        return {};
    // The message is the label followed by the 64-byte digest. It is never empty on success, so an
    // empty result tells the caller that reading failed.
    return QByteArray(kLabel) + hash.result();
}

} // namespace

bool VerifyUpdateSignature(const QString &file, const QByteArray &signatureText,
                           const QByteArray &publicKey)
{
    const auto decoded = QByteArray::fromBase64Encoding(signatureText.trimmed(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // Ed25519 signatures are 64 bytes and raw public keys 32, so anything else is refused before
    // OpenSSL is reached.
    if (!decoded || decoded.decoded.size() != 64 || publicKey.size() != 32)
        return false;
    const QByteArray message = signedMessage(file);
    if (message.isEmpty())
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char *>(publicKey.constData()),
                                    std::size_t(publicKey.size())),
        EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // Ed25519 takes no separate digest, hence the null digest. It must also be verified in one
    // shot with EVP_DigestVerify, not in update steps.
    if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    const QByteArray &signature = decoded.decoded;
    return EVP_DigestVerify(ctx.get(),
                            reinterpret_cast<const unsigned char *>(signature.constData()),
                            std::size_t(signature.size()),
                            reinterpret_cast<const unsigned char *>(message.constData()),
                            std::size_t(message.size())) == 1;
}

} // namespace tavix
