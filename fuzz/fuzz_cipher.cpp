// Base64 and cipher decoding of the stored constants. The first byte picks the length of the
// key text that follows; the rest is the text. Bad Base64 may only fail with the error;
// enciphering any bytes and deciphering them gives them back; canonical Base64 deciphers and
// enciphers back to itself.

#include "FuzzCheck.h"

#include "core/service/Cipher.h"
#include "core/service/Error.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t keyLength = data[0] % 32;
    if (size < 1 + keyLength)
        return 0;
    const QByteArray key(reinterpret_cast<const char *>(data + 1), qsizetype(keyLength));
    const QByteArray text(reinterpret_cast<const char *>(data + 1 + keyLength),
                          qsizetype(size - 1 - keyLength));

    fuzzCheck(tavix::DecipherText(tavix::EncipherText(text, key), key) == text,
              "enciphered bytes decipher back");
    try {
        const QByteArray plain = tavix::DecipherText(text, key);
        const auto decoded =
            QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
        if (decoded && decoded.decoded.toBase64() == text) {
            fuzzCheck(plain.size() == decoded.decoded.size(), "one plain byte per decoded byte");
            fuzzCheck(tavix::EncipherText(plain, key) == text, "canonical Base64 round trip");
        }
    } catch (const tavix::Error &) {
        fuzzCheck(text.size() % 4 != 0 || !QByteArray::fromBase64Encoding(
                                              text, QByteArray::AbortOnBase64DecodingErrors),
                  "only bad Base64 is refused");
    }
    try {
        tavix::DecipherConstant(text.constData(), text.size(), key, key.left(4));
    } catch (const tavix::Error &) {
    }
    tavix::XorText(text, key);
    tavix::IsValidMask(key);
    return 0;
}
