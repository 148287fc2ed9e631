// The client's handling of a multipart exchange: the answer text of a POST (decoding by the
// declared charset, lines joined with CR LF, trimmed) and the Base64 lines of a file field, and
// the service's own decoding of such a field. The first byte picks the charset.

#include "FuzzCheck.h"

#include "common/Text.h" // the service's Base64 decoder

#include "core/service/HttpTransport.h"
#include "core/service/MultipartForm.h"

#include <QRegularExpression>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray body(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const QByteArray type = data[0] & 1 ? "text/plain; charset=UTF-8" : "text/plain";
    const QString answer = tavix::HttpTransport::answerText(body, type);
    fuzzCheck(answer.isEmpty() ||
                  (answer.front().unicode() > 0x20 && answer.back().unicode() > 0x20),
              "the answer is trimmed");
    fuzzCheck(!answer.contains(QRegularExpression(QStringLiteral("\r(?!\n)|(?<!\r)\n"))),
              "every line break is CR LF");

    const QByteArray lines = tavix::MultipartForm::base64Lines(body);
    const auto decoded =
        tafserver::base64Decode(std::string_view(lines.constData(), std::size_t(lines.size())));
    fuzzCheck(decoded && *decoded == body.toStdString(),
              "the service decodes what the client sends");
    tafserver::base64Decode(std::string_view(body.constData(), std::size_t(body.size())));
    return 0;
}
