/*
 * Loads the demo release private key from the source tree and signs a fixed prefix followed by the
 * SHA-512 digest of the installer bytes. The signature is returned as one base64 line. Any failure
 * gives an empty array.
 */
#pragma once
// Signs installer bytes as the service does, with the demo release key of the default
// deployment, so tests can serve good, tampered and missing signatures.

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

inline QByteArray signReleaseForTest(const QByteArray &installer)
{
    QFile pem(QStringLiteral(TAVIX_SOURCE_DIR "/deploy/demo-release.key"));
    if (!pem.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = pem.readAll();
    // The memory BIO reads the PEM text in place, so `text` must outlive it.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(text.constData(), int(text.size())), BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    // The digest is appended as its 64 raw bytes, not as hex.
    const QByteArray message =
        "Tavix release v1\n" + QCryptographicHash::hash(installer, QCryptographicHash::Sha512);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    unsigned char signature[64];
    std::size_t size = sizeof signature;
    // A key that did not parse gives a null pointer here and an empty result. `size` starts at the
    // buffer's capacity and is set to the length actually written.
    if (!key || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), signature, &size,
                       reinterpret_cast<const unsigned char *>(message.constData()),
                       std::size_t(message.size())) != 1)
        return {};
    return QByteArray(reinterpret_cast<const char *>(signature), qsizetype(size)).toBase64() + '\n';
}
