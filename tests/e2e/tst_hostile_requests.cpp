// The archive service against requests meant to hurt it: each row attacks a running tafserver,
// then checks the answer, the service's peak memory growth and that an ordinary query from
// another address is still answered within a second.
#include "TafServerProcess.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMessageAuthenticationCode>
#include <QTest>
#include <QThread>

#include <brotli/encode.h>
#include <sqlite3.h>
#include <zlib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer freed memory waits in a quarantine (256 MB at most) before reuse, so
// the peak grows by what the service freed as well as by what it holds.
constexpr long kAllocatorSlackMb = 256;
#else
// Without the sanitizer no slack is added, so each row's growth limit applies as written.
constexpr long kAllocatorSlackMb = 0;
#endif

// A bare TCP client from a chosen loopback address, to send what no well-behaved client would.
class RawClient
{
public:
    RawClient(int port, const char *from)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from, &local.sin_addr);
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
        m_ok = ::bind(m_fd, reinterpret_cast<sockaddr *>(&local), sizeof local) == 0 &&
               ::connect(m_fd, reinterpret_cast<sockaddr *>(&remote), sizeof remote) == 0;
    }
    // Closes the socket in every case, including when the connection failed.
    ~RawClient() { ::close(m_fd); }
    RawClient(const RawClient &) = delete;
    RawClient &operator=(const RawClient &) = delete;

    bool connected() const { return m_ok; }

    // Sends until every byte is out. MSG_NOSIGNAL turns a closed peer into a false return instead
    // of SIGPIPE, so a service that hung up ends the sending loops that call this.
    bool send(std::string_view bytes)
    {
        while (!bytes.empty()) {
            const ssize_t n = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    // Whether the service has answered something already.
    bool answered(int waitMs = 0)
    {
        // With waitMs 0 it only looks. A closed connection also counts as answered, because end of
        // stream makes the socket readable.
        pollfd p{m_fd, POLLIN, 0};
        return ::poll(&p, 1, waitMs) > 0;
    }

    // One answer: what arrives until it is whole, the service closes or `timeoutMs` passes.
    std::string readAll(int timeoutMs)
    {
        // Each poll waits only for the time left. Reading stops as soon as whole() finds a
        // complete answer, so a connection the service keeps open does not cost the full timeout.
        std::string out;
        QElapsedTimer timer;
        timer.start();
        char chunk[65536];
        while (timer.elapsed() < timeoutMs) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(timeoutMs - timer.elapsed())) <= 0)
                break;
            const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            out.append(chunk, static_cast<std::size_t>(n));
            if (whole(out))
                break;
        }
        return out;
    }

    // Waits for the service to close after its answer: only then is this connection no longer
    // counted against the address's limit.
    void waitClosed(int timeoutMs)
    {
        // Returns on the first poll timeout, or when recv sees the close (0) or an error. Data
        // still arriving is read and dropped.
        QElapsedTimer timer;
        timer.start();
        char chunk[4096];
        while (timer.elapsed() < timeoutMs) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(timeoutMs - timer.elapsed())) <= 0 ||
                ::recv(m_fd, chunk, sizeof chunk, 0) <= 0)
                return;
        }
    }

private:
    // An answer is complete once the bytes after the blank line reach the declared Content-Length.
    // Answers without that header in their head never count as complete and are read until close
    // or timeout. For example, a head whose blank line starts at offset 100, with Content-Length
    // 20, is whole at 124 bytes.
    static bool whole(const std::string &answer)
    {
        const std::size_t headEnd = answer.find("\r\n\r\n");
        const std::size_t length = answer.find("Content-Length: ");
        if (headEnd == std::string::npos || length == std::string::npos || length > headEnd)
            return false;
        return answer.size() >= headEnd + 4 + std::stoul(answer.substr(length + 16));
    }

    int m_fd = -1;
    bool m_ok = false;
};

// "413 Richiesta troppo grande": the status and the body of an answer; "nessuna risposta".
QString summary(const std::string &answer)
{
    // Anything that does not start with a status line, such as an empty read, becomes "nessuna
    // risposta", and the body is cut at 600 bytes. A failed send's "HTTP/1.1 000 invio fallito"
    // has no blank line, so it summarises as "000 ".
    if (answer.rfind("HTTP/1.1 ", 0) != 0)
        return QStringLiteral("nessuna risposta");
    const std::size_t bodyAt = answer.find("\r\n\r\n");
    const std::string body =
        bodyAt == std::string::npos ? std::string() : answer.substr(bodyAt + 4);
    return QString::fromStdString(answer.substr(9, 3)) + QLatin1Char(' ') +
           QString::fromUtf8(body.data(),
                             static_cast<qsizetype>(std::min<std::size_t>(body.size(), 600)));
}

// "200 application/pdf nosniff": the status, the type and whether sniffing is forbidden.
QString headOf(const std::string &answer)
{
    if (answer.rfind("HTTP/1.1 ", 0) != 0)
        return QStringLiteral("nessuna risposta");
    // The head keeps the CRLF of its last header line, so every header search below can end with
    // "\r\n".
    const std::string head = answer.substr(0, answer.find("\r\n\r\n") + 2);
    const std::size_t type = head.find("Content-Type: ");
    QString text = QString::fromStdString(answer.substr(9, 3));
    // 14 is the length of "Content-Type: ", and the value runs to the end of its line.
    if (type != std::string::npos)
        text += QLatin1Char(' ') +
                QString::fromStdString(head.substr(type + 14, head.find("\r\n", type) - type - 14));
    if (head.find("X-Content-Type-Options: nosniff\r\n") != std::string::npos)
        text += QStringLiteral(" nosniff");
    return text;
}

// The "messaggio" of a controlla_user answer.
QString message(const std::string &answer)
{
    // Falls back to the summary, so an unexpected answer still shows its status in a failure
    // message.
    const std::size_t at = answer.find("messaggio=\"");
    if (at == std::string::npos)
        return summary(answer);
    return QString::fromStdString(answer.substr(at + 11, answer.find('"', at + 11) - at - 11));
}

// One-shot gzip: window bits 15 + 16 ask zlib for a gzip wrapper. The output is sized by
// deflateBound so that a single Z_FINISH call completes.
std::string gzipped(const std::string &data)
{
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Brotli at quality 5 in one call. size goes in as the buffer's capacity and comes back as the
// encoded length.
std::string brotlied(const std::string &data)
{
    std::size_t size = BrotliEncoderMaxCompressedSize(data.size());
    std::string out(size, '\0');
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                          reinterpret_cast<const uint8_t *>(data.data()), &size,
                          reinterpret_cast<uint8_t *>(out.data()));
    out.resize(size);
    return out;
}

// A whole request with Connection: close and a Content-Length that matches the body. Each extra
// header must end in CRLF. Connection: close also makes send() wait for the service to close.
std::string post(const char *page, const std::string &extraHeaders, const std::string &body)
{
    return std::string("POST ") + page + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" +
           extraHeaders + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Uses the boundary b0undary, the one kMultipart declares.
std::string multipartBody(const std::vector<std::pair<std::string, std::string>> &fields)
{
    std::string body;
    for (const auto &[name, value] : fields)
        body += "--b0undary\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
                value + "\r\n";
    return body + "--b0undary--\r\n";
}

const std::string kMultipart = "Content-Type: multipart/form-data; boundary=b0undary\r\n";

// Converts to Latin-1 first, so characters outside it become '?', then percent-encodes.
std::string percent(const QString &text)
{
    return text.toLatin1().toPercentEncoding().toStdString();
}

// Built the way the client builds its login check, with versione=1.
std::string userCheck(const QString &user, const QString &pwd)
{
    return "GET /query.php?tipoquery=controlla_user&user=" + percent(user) +
           "&pwd=" + percent(pwd) + "&versione=1 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
}

// Reads a /proc/<pid>/status field such as "VmRSS:   51200 kB" and returns its number in kB.
// Returns -1 if the file cannot be read or the field is absent.
long procStatusKb(qint64 pid, const char *field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toLong();
    return -1;
}

using Attack = std::function<QString()>;

} // namespace

// Lets the std::function travel as a QTest data column.
Q_DECLARE_METATYPE(Attack)

class TestHostileRequests : public QObject
{
    Q_OBJECT

    static constexpr const char *kVictim = "vittima@example.it";
    // initTestCase creates both extra accounts with this password, so kOwner with it is a real
    // login.
    static constexpr const char *kVictimPassword = "giusta-123";
    static constexpr const char *kOwner = "titolare@example.it"; // guessed at by a stranger
    // Passed as --request-deadline. The drip rows run for one second past it, then wait up to this
    // long for the refusal.
    static constexpr int kDeadlineS = 2;
    // Passed as --login-delay-ms. The brute-force row expects each of the last five of ten
    // failures to take at least this long.
    static constexpr int kLoginDelayMs = 1000;
    // The list page holds its 16 MB request a few times over while it reads it.
    static constexpr int kListPageGrowthMb = 160;

    // Started once and shared by every row, so locks, quotas and stored images left by one row
    // carry into the rows after it.
    TafServerProcess m_server;
    QString m_signedImage; // an image address from a download_img answer
    QByteArray m_png;      // the archive's image

    // Sends one request on a fresh connection from `from`. A connection or send failure comes back
    // as a made-up status line with code 000, so summary shows it.
    std::string send(const std::string &request, const char *from = "127.0.0.2", int waitMs = 5000)
    {
        RawClient client(m_server.port(), from);
        if (!client.connected() || !client.send(request))
            return "HTTP/1.1 000 invio fallito";
        std::string answer = client.readAll(waitMs);
        // Requests in a row from one address must not meet the per-address connection limit
        // because the service has not yet seen the previous client go.
        if (request.find("\r\nConnection: close\r\n") != std::string::npos)
            client.waitClosed(waitMs);
        return answer;
    }

    // An ordinary query from the usual address: its answer time in ms, or -1 if it went wrong.
    qint64 ordinaryQuery()
    {
        QElapsedTimer timer;
        timer.start();
        const std::string answer = send(
            "GET /comuni.php?tipoquery=ncomune_per_codice&condizione=CodiceFiscale%3D%27H501%27"
            " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
            "127.0.0.1", 3000);
        // Counted only if the answer names ROMA. Anything else, including a timeout, gives -1.
        return answer.find("NomeComune=\"ROMA\"") == std::string::npos ? -1 : timer.elapsed();
    }

    // The list page's answer to `list` (the client's list file) sent by the usual account.
    std::string listPrint(const std::string &list, int waitMs = 20000)
    {
        // The list goes in Base64 in stampa_taf, together with the usual account's credentials.
        const std::string body = multipartBody(
            {{"user", TafServerProcess::kUser},
             {"pwd", QString::fromUtf8(TafServerProcess::kPassword).toLatin1().toStdString()},
             {"stampa_taf", QByteArray::fromStdString(list).toBase64().toStdString()}});
        return send(post("/stampe/stampa_lista.php", kMultipart, body), "127.0.0.1", waitMs);
    }

    // An upload of one image (Base64) of a kind to H501 foglio 0120 `pf`, by `user` with `pwd`.
    static std::string uploadBody(const char *pf, const std::string &field,
                                  const std::string &base64, const std::string &pwd,
                                  const char *user = TafServerProcess::kUser)
    {
        // Fields follow the client's order: the point, then the four image fields with only
        // `field` filled, then pwd.
        std::vector<std::pair<std::string, std::string>> fields = {
            {"user", user}, {"comune", "H501"}, {"sezione", ""}, {"foglio", "0120"}, {"pf", pf}};
        // kind == field compares contents, since field is a std::string.
        for (const char *kind : {"file_planim", "file_altim", "file_emp", "file_infoaus"})
            fields.emplace_back(kind, kind == field ? base64 : std::string());
        fields.emplace_back("pwd", pwd);
        return multipartBody(fields);
    }

    // A plain picture of `width` by `height` as a PNG in Base64: small, however many pixels.
    static std::string plainPngBase64(int width, int height)
    {
        // A uniform picture compresses to very little, so the header can claim millions of pixels
        // while the upload stays small.
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::white);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return png.toBase64().toStdString();
    }

    static std::string rightPassword()
    {
        return QString::fromUtf8(TafServerProcess::kPassword).toLatin1().toStdString();
    }

    // A replacement request for the archive's image, as the program sends it, with `pwd` when
    // given.
    std::string replacementBody(const std::string &user, const std::optional<std::string> &pwd)
    {
        // The archive's own image m_png is sent as the replacement, with the motivazione and
        // tipoimg values the form sends.
        std::vector<std::pair<std::string, std::string>> fields = {
            {"user", user},   {"comune", "H501"},
            {"sezione", ""},  {"foglio", "0120"},
            {"pf", "01"},     {"motivazione", "immagine sbagliata"},
            {"tipoimg", "E"}, {"img_replace", m_png.toBase64().toStdString()}};
        // With nullopt the pwd part is left out entirely rather than sent empty.
        if (pwd)
            fields.emplace_back("pwd", *pwd);
        return multipartBody(fields);
    }

    // Reads the image signing key straight from the meta table. The result is empty if no row
    // holds it.
    QString imageKey()
    {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(qPrintable(m_server.databasePath()), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt *q = nullptr;
        sqlite3_prepare_v2(db, "SELECT valore FROM meta WHERE chiave = 'chiave_immagini'", -1, &q,
                           nullptr);
        QString key;
        if (sqlite3_step(q) == SQLITE_ROW)
            key = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(q, 0)));
        sqlite3_finalize(q);
        sqlite3_close(db);
        return key;
    }

    // A correctly signed address for `stored`, expiring at `expiry`.
    std::string signedAddress(const QString &stored, long long expiry)
    {
        // HMAC-SHA256 over "expiry|stored path", in hex, keeping the first 32 characters. The
        // address drops the 9 characters of "immagini/", so "immagini/H501/0120/01_emp.png"
        // becomes "/immagini/<expiry>-<mac>/H501/0120/01_emp.png".
        const QByteArray message = QByteArray::number(expiry) + '|' + stored.toUtf8();
        const QByteArray mac = QMessageAuthenticationCode::hash(message, imageKey().toLatin1(),
                                                                QCryptographicHash::Sha256)
                                   .toHex()
                                   .left(32);
        return "/immagini/" + std::to_string(expiry) + "-" + mac.toStdString() + "/" +
               stored.mid(9).toStdString();
    }

private slots:
    void initTestCase()
    {
        QString error;
        // Four connections per address, a 60-s login window, and the short deadline and delay that
        // the rows time against.
        QVERIFY2(m_server.start(
                     &error, {QStringLiteral("--request-deadline"), QString::number(kDeadlineS),
                              QStringLiteral("--max-connections-per-address"), QStringLiteral("4"),
                              QStringLiteral("--login-window"), QStringLiteral("60"),
                              QStringLiteral("--login-delay-ms"), QString::number(kLoginDelayMs)}),
                 qPrintable(error));
        // Both extra accounts get the same password.
        for (const char *account : {kVictim, kOwner})
            QCOMPARE(TafServerProcess::run({QStringLiteral("add-user"), QStringLiteral("--db"),
                                            m_server.databasePath(), QString::fromUtf8(account),
                                            QString::fromUtf8(kVictimPassword)}),
                     0);

        // A guide published beside the updates, its extension in upper case.
        QDir(m_server.rootPath()).mkpath(QStringLiteral("aggiornamenti"));
        // A PDF header followed by HTML with a script, for the rows about type and sniffing.
        QFile guide(m_server.rootPath() + QStringLiteral("/aggiornamenti/GUIDA.PDF"));
        QVERIFY(guide.open(QIODevice::WriteOnly));
        guide.write("%PDF-1.4\n<html><script>alert(1)</script>\n");
        guide.close();

        // One image in the archive, stored the way the client stores it, and its address.
        QImage image(32, 24, QImage::Format_RGB32);
        image.fill(Qt::darkBlue);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        const std::string user = TafServerProcess::kUser;
        const std::string pwd =
            QString::fromUtf8(TafServerProcess::kPassword).toLatin1().toStdString();
        // Stores the picture in file_emp of H501 foglio 0120 pf 01, sent from 127.0.0.1. An empty
        // 200 body means it was stored. The token rows and the "where one is stored" row rely on
        // this image.
        const std::string stored =
            send(post("/upload.php", kMultipart,
                      multipartBody({{"user", user},
                                     {"comune", "H501"},
                                     {"sezione", ""},
                                     {"foglio", "0120"},
                                     {"pf", "01"},
                                     {"file_planim", ""},
                                     {"file_altim", ""},
                                     {"file_infoaus", ""},
                                     {"file_emp", png.toBase64().toStdString()},
                                     {"pwd", pwd}})),
                 "127.0.0.1");
        QCOMPARE(summary(stored), QStringLiteral("200 "));
        m_png = png;
        // download_img answers with signed image addresses, and the emp one is kept for the token
        // rows.
        const std::string answer =
            send("GET /query.php?tipoquery=download_img&user=" +
                     percent(QString::fromUtf8(TafServerProcess::kUser)) +
                     "&pwd=" + percent(QString::fromUtf8(TafServerProcess::kPassword)) +
                     "&comune=H501&sezione=&foglio=0120&pf=01 HTTP/1.1\r\nHost: x\r\n"
                     "Connection: close\r\n\r\n",
                 "127.0.0.1");
        const std::size_t at = answer.find("emp=\"");
        QVERIFY(at != std::string::npos);
        m_signedImage =
            QString::fromStdString(answer.substr(at + 5, answer.find('"', at + 5) - at - 5));
        QVERIFY2(m_signedImage.endsWith(QLatin1String("/H501/0120/01_emp.png")),
                 qPrintable(m_signedImage));
        const std::string fetched = send("GET /" + m_signedImage.toStdString() +
                                         " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        QVERIFY(fetched.find("\r\n\r\n") != std::string::npos);
        QCOMPARE(QByteArray::fromStdString(fetched.substr(fetched.find("\r\n\r\n") + 4)), png);
    }

    void hostileRequests_data()
    {
        QTest::addColumn<Attack>("attack");
        QTest::addColumn<QString>("answer"); // the start of the summary of the answer
        // The limit on peak memory growth during the row, in MB, before the sanitizer slack is
        // added.
        QTest::addColumn<int>("maxGrowthMb");
        // 200 MiB of zeros, compressed once. The lambdas copy only the compressed strings, and the
        // zeros go when this function returns.
        const std::string zeros(200 * 1024 * 1024, '\0');
        const std::string gzipBomb = gzipped(zeros);
        const std::string brotliBomb = brotlied(zeros);

        // Must be refused by its coding before any inflating. The 16 MB limit sits far below the
        // 200 MB the body would inflate to.
        QTest::newRow("gzip bomb, 200 MB inflated") << Attack([=, this] {
            return summary(
                send(post("/upload.php", kMultipart + "Content-Encoding: gzip\r\n", gzipBomb)));
        }) << QStringLiteral("415 Codifica del contenuto non accettata")
                                                    << 16;
        // registrazione takes form data, and the coding must be refused there too.
        QTest::newRow("brotli bomb to a page that takes no body") << Attack([=, this] {
            return summary(send(post("/registrazione.php",
                                     "Content-Encoding: br\r\nContent-Type: "
                                     "application/x-www-form-urlencoded\r\n",
                                     brotliBomb)));
        }) << QStringLiteral("415 Codifica del contenuto non accettata")
                                                                  << 16;
        // The coding name comes back with each of its four bytes outside printable ASCII shown as
        // '?', so none of them reaches the client raw.
        QTest::newRow("coding name with control characters, echoed") << Attack([this] {
            return summary(
                send(post("/registrazione.php",
                          std::string("Content-Encoding: x\x01\x1b[2J\xc3\xa8y\r\n"), "a")));
        }) << QStringLiteral("415 Codifica del contenuto non accettata: x??[2J??y")
                                                                     << 16;
        // No Content-Length. Each chunk has the hex size "10000" and 65,536 bytes, up to 3,200
        // chunks or 200 MiB, and sending stops as soon as the service answers.
        QTest::newRow("chunked flood, 200 MB") << Attack([this] {
            RawClient client(m_server.port(), "127.0.0.2");
            client.send("POST /nessuna.php HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: "
                        "chunked\r\n\r\n");
            const std::string chunk = "10000\r\n" + std::string(0x10000, 'x') + "\r\n";
            for (int i = 0; i < 3200 && !client.answered(); ++i)
                if (!client.send(chunk))
                    break;
            return summary(client.readAll(3000));
        }) << QStringLiteral("411 Indicare la lunghezza del contenuto")
                                               << 16;
        // 100 MiB declared and no body sent, so the refusal must come from the header alone.
        QTest::newRow("declared body over the limit") << Attack([this] {
            return summary(send("POST /upload.php HTTP/1.1\r\nHost: x\r\n" + kMultipart +
                                "Content-Length: 104857600\r\n\r\n"));
        }) << QStringLiteral("413 Richiesta troppo grande")
                                                      << 16;
        // A single header line that never ends, sent in 64 KiB pieces until the service answers.
        QTest::newRow("endless header line") << Attack([this] {
            RawClient client(m_server.port(), "127.0.0.2");
            client.send("GET /query.php HTTP/1.1\r\nX-Lunga: ");
            const std::string piece(65536, 'a');
            for (int i = 0; i < 1600 && !client.answered(); ++i) // up to 100 MB
                if (!client.send(piece))
                    break;
            return summary(client.readAll(3000));
        }) << QStringLiteral("431 Intestazione troppo lunga")
                                             << 16;
        // Each header is small, and only their number is over the limit.
        QTest::newRow("10,000 headers") << Attack([this] {
            std::string request = "GET /query.php HTTP/1.1\r\n";
            for (int i = 0; i < 10000; ++i)
                request += "X-" + std::to_string(i) + ": v\r\n";
            return summary(send(request + "\r\n"));
        }) << QStringLiteral("431 Troppe intestazioni")
                                        << 16;
        // A request line of 512 KiB.
        QTest::newRow("endless request line") << Attack([this] {
            return summary(
                send("GET /query.php?" + std::string(512 << 10, 'a') + " HTTP/1.1\r\n\r\n"));
        }) << QStringLiteral("414 Indirizzo troppo lungo")
                                              << 16;
        // The part's name opens a quote that never closes, followed by 8 MiB of name, with 48 MB
        // of growth allowed.
        QTest::newRow("multipart, 8 MB part header") << Attack([this] {
            const std::string body = "--b0undary\r\nContent-Disposition: form-data; name=\"" +
                                     std::string(8 << 20, 'n') + "\r\n\r\nx\r\n--b0undary--\r\n";
            return summary(send(post("/upload.php", kMultipart, body)));
        }) << QStringLiteral("400 Richiesta non valida: parti del modulo malformate")
                                                     << 48;
        // 100,000 well-formed parts, all named user.
        QTest::newRow("multipart, 100,000 parts") << Attack([this] {
            std::vector<std::pair<std::string, std::string>> parts(100000, {"user", "x"});
            return summary(send(post("/upload.php", kMultipart, multipartBody(parts))));
        }) << QStringLiteral("400 Richiesta non valida: parti del modulo malformate")
                                                  << 48;
        QTest::newRow("slow header drip from 4 connections") << Attack([this] {
            std::vector<std::unique_ptr<RawClient>> drips;
            for (int i = 0; i < 4; ++i)
                drips.push_back(std::make_unique<RawClient>(m_server.port(), "127.0.0.3"));
            const std::string request = "GET /query.php?tipoquery=data_agg_taf HTTP/1.1\r\n";
            QElapsedTimer timer;
            timer.start();
            std::size_t sent = 0;
            while (timer.elapsed() < (kDeadlineS + 1) * 1000 && sent < request.size()) {
                for (auto &drip : drips)
                    drip->send(request.substr(sent, 1));
                ++sent;
                if (sent == 3 && ordinaryQuery() < 0) // while the drips hold on
                    return QStringLiteral("interrogazione ordinaria non servita");
                QThread::msleep(150);
            }
            // The last drip waits up to the deadline for its refusal.
            return summary(drips.back()->readAll(kDeadlineS * 1000));
        }) << QStringLiteral("408 Richiesta non arrivata per intero in tempo")
                                                             << 16;
        QTest::newRow("16 MB declared, body dripping from 4 connections") << Attack([this] {
            std::vector<std::unique_ptr<RawClient>> drips;
            for (int i = 0; i < 4; ++i) {
                drips.push_back(std::make_unique<RawClient>(m_server.port(), "127.0.0.3"));
                drips.back()->send("POST /upload.php HTTP/1.1\r\nHost: x\r\n" + kMultipart +
                                   "Content-Length: 16000000\r\n\r\n");
            }
            // A hundred bytes every 200 ms: the declared length alone bought minutes.
            QElapsedTimer timer;
            timer.start();
            // answered(200) paces the loop, and ends it when the last connection gets an answer or
            // is closed.
            while (timer.elapsed() < 15000 && !drips.back()->answered(200))
                for (auto &drip : drips)
                    drip->send(std::string(100, 'x'));
            if (timer.elapsed() >= 15000)
                return QStringLiteral("ancora aperta dopo %1 ms").arg(timer.elapsed());
            return summary(drips.back()->readAll(1000));
        }) << QStringLiteral("408 Richiesta non arrivata per intero in tempo")
                                                                          << 16;
        // Each page refuses by the length it declares, beyond what that page ever takes.
        QTest::newRow("replacement request declaring 8 MB, nothing sent") << Attack([this] {
            // 8 MB is under the 100 MiB of the general row, yet still beyond what this page takes.
            return summary(send("POST /sostituzione.php HTTP/1.1\r\nHost: x\r\n" + kMultipart +
                                "Content-Length: 8000000\r\n\r\n"));
        }) << QStringLiteral("413 Richiesta troppo grande") << 16;
        QTest::newRow("deletion form declaring 1 MB, nothing sent") << Attack([this] {
            return summary(send("POST /cancellazione.php HTTP/1.1\r\nHost: x\r\nContent-Type: "
                                "application/x-www-form-urlencoded\r\nContent-Length: "
                                "1000000\r\n\r\n"));
        }) << QStringLiteral("413 Richiesta troppo grande") << 16;
        // A small file describing a huge picture is refused from its header, undecoded.
        QTest::newRow("upload of a PNG of 7,000 by 4,500 pixels") << Attack([this] {
            return summary(send(
                post("/upload.php", kMultipart,
                     uploadBody("02", "file_altim", plainPngBase64(7000, 4500), rightPassword())),
                "127.0.0.1", 20000));
        }) << QStringLiteral("200 Immagine troppo grande (fotografia)")
                                                                  << 24;
        // pf 01 already has the file_emp image from initTestCase, and the answer must be that
        // refusal rather than the size refusal.
        QTest::newRow("upload of a PNG of 6,000 by 4,500 pixels where one is stored")
            << Attack([this] {
                   return summary(send(post("/upload.php", kMultipart,
                                            uploadBody("01", "file_emp", plainPngBase64(6000, 4500),
                                                       rightPassword())),
                                       "127.0.0.1", 20000));
               })
            << QStringLiteral("200 Il punto ha gia' un'immagine di tipo estratto di mappa") << 24;
        // Bodies held at once are bounded all together, not only per connection and address:
        // 48 uploads of 16 MB (wrong password) all but their last byte sent, then finished. An
        // account no other row uses: its failures would slow its later checks.
        QTest::newRow("48 uploads of 16 MB held at once from 12 addresses") << Attack([this] {
            // About 16 MB of 'A's under a wrong password, for an account that no other row uses.
            const std::string request =
                post("/upload.php", kMultipart,
                     uploadBody("02", "file_infoaus", std::string(16'000'000, 'A'), "sbagliata",
                                "grandi.invii@example.it"));
            std::vector<std::unique_ptr<RawClient>> uploads;
            for (int i = 0; i < 48; ++i) {
                const std::string from = "127.0.0." + std::to_string(20 + i / 4);
                uploads.push_back(std::make_unique<RawClient>(m_server.port(), from.c_str()));
                uploads.back()->send(std::string_view(request).substr(0, request.size() - 1));
            }
            int served = 0;
            for (auto &upload : uploads) {
                upload->send(std::string_view(request).substr(request.size() - 1));
                // Each upload gets its last byte and is read in turn. Only the login refusal
                // counts, and the row expects exactly 8 of the 48.
                served += summary(upload->readAll(20000))
                                  .startsWith(QLatin1String("200 Utente o password non"))
                              ? 1
                              : 0;
            }
            return QStringLiteral("%1 risposte su 48").arg(served);
        }) << QStringLiteral("8 risposte su 48") << 400;
        // A card printed by one account: not at a public address, not for another account.
        QTest::newRow("printed card read at its public address or by another account")
            << Attack([this] {
                   // 31 front values, with pf, foglio and comune in the first three and index 6
                   // empty. The back repeats the first nine and adds four values, including the
                   // name looked for later.
                   std::vector<std::string> front(31, "A");
                   front[0] = "01", front[1] = "0120", front[2] = "H501", front[6] = "";
                   std::vector<std::string> back(front.begin(), front.begin() + 9);
                   back.insert(back.end(), {"GEOM. SEGRETO", "1234", "GEOMETRA", "RM"});
                   // Each value is followed by "-!-", so {"01", "0120"} gives "01-!-0120-!-".
                   const auto packed = [](const std::vector<std::string> &values) {
                       std::string text;
                       for (const std::string &value : values)
                           text += value + "-!-";
                       return text;
                   };
                   const std::string printed =
                       send(post("/stampe/stampa_scheda.php", kMultipart,
                                 multipartBody({{"user", TafServerProcess::kUser},
                                                {"pwd", rightPassword()},
                                                {"DatiFronte", packed(front)},
                                                {"DatiRetro", packed(back)}})),
                            "127.0.0.1", 20000);
                   if (summary(printed) != QLatin1String("200 "))
                       return QStringLiteral("stampa: ") + summary(printed);
                   // Reads the printed card 01_0120_H501.html (pf, foglio, comune, as printed)
                   // through scheda.php, from 127.0.0.40.
                   const auto fetch = [this](const char *user, const QString &pwd) {
                       return send("GET /stampe/scheda.php?tipoquery=scheda_stampata&"
                                   "documento=01_0120_H501.html&user=" +
                                       percent(QString::fromUtf8(user)) + "&pwd=" + percent(pwd) +
                                       " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
                                   "127.0.0.40");
                   };
                   // The printing account must get the card with the name on it; otherwise the row
                   // reports what came back.
                   const std::string owner = fetch(TafServerProcess::kUser,
                                                   QString::fromUtf8(TafServerProcess::kPassword));
                   if (!summary(owner).startsWith(QLatin1String("200 ")) ||
                       owner.find("GEOM. SEGRETO") == std::string::npos)
                       return QStringLiteral("titolare: ") + summary(owner).left(80);
                   // The card's plain address must answer 410, and kOwner, a valid login, must get
                   // 404.
                   return QStringLiteral("pubblica: %1, altro utente: %2")
                       .arg(summary(send("GET /stampe/01_0120_H501.html HTTP/1.1\r\nHost: "
                                         "x\r\nConnection: close\r\n\r\n"))
                                .left(3),
                            summary(fetch(kOwner, QString::fromUtf8(kVictimPassword))).left(3));
               })
            << QStringLiteral("pubblica: 410, altro utente: 404") << 16;
        QTest::newRow("40 connections from one address") << Attack([this] {
            std::vector<std::unique_ptr<RawClient>> held;
            for (int i = 0; i < 40; ++i)
                held.push_back(std::make_unique<RawClient>(m_server.port(), "127.0.0.4"));
            if (!held.back()->answered(900))
                return QStringLiteral("rifiuto non immediato");
            const std::string refused = held.back()->readAll(1000);
            if (ordinaryQuery() < 0)
                return QStringLiteral("interrogazione ordinaria non servita");
            return summary(refused);
        }) << QStringLiteral("503 Troppe connessioni da questo indirizzo")
                                                         << 16;
        // An otherwise complete upload with only the pwd part missing.
        QTest::newRow("upload without password") << Attack([this] {
            const std::string answer =
                send(post("/upload.php", kMultipart,
                          multipartBody({{"user", TafServerProcess::kUser},
                                         {"comune", "H501"},
                                         {"sezione", ""},
                                         {"foglio", "0120"},
                                         {"pf", "02"},
                                         {"file_planim", ""},
                                         {"file_altim", ""},
                                         {"file_emp", ""},
                                         {"file_infoaus", "iVBORw0KGgo="}})));
            return summary(answer);
        }) << QStringLiteral("200 Utente o password non riconosciuti")
                                                 << 16;
        // A path without the expiry-and-signature segment gets the plain not-found page.
        QTest::newRow("image address without a token") << Attack([this] {
            return summary(send("GET /immagini/H501/0120/01_emp.png HTTP/1.1\r\nHost: x\r\n\r\n"));
        }) << QStringLiteral("404 Pagina inesistente") << 16;
        // Signed with the right key but expired five seconds ago.
        QTest::newRow("image address with an expired token") << Attack([this] {
            return summary(send("GET " +
                                signedAddress(QStringLiteral("immagini/H501/0120/01_emp.png"),
                                              std::time(nullptr) - 5) +
                                " HTTP/1.1\r\nHost: x\r\n\r\n"));
        }) << QStringLiteral("403 Indirizzo dell'immagine scaduto")
                                                             << 16;
        // A valid token for pf 01 used on pf 02's path gets the same answer as an expired one.
        QTest::newRow("image address with a token for another image") << Attack([this] {
            QString other = m_signedImage;
            other.replace(QLatin1String("01_emp"), QLatin1String("02_emp"));
            return summary(send("GET /" + other.toStdString() + " HTTP/1.1\r\nHost: x\r\n\r\n"));
        }) << QStringLiteral("403 Indirizzo dell'immagine scaduto") << 16;
        QTest::newRow("registration flood from one address") << Attack([this] {
            const std::string request =
                post("/registrazione.php", "Content-Type: application/x-www-form-urlencoded\r\n",
                     "email=x&password=y&password2=y&nome=z");
            const QString first = summary(send(request, "127.0.0.9"));
            if (!first.startsWith(QLatin1String("200 ")))
                return first; // the form again, with the errors
            for (int i = 1; i < 30; ++i)
                send(request, "127.0.0.9");
            return summary(send(request, "127.0.0.9"));
        }) << QStringLiteral("429 Troppe richieste di registrazione")
                                                             << 16;
        // The list page's work and answer stay bounded whatever the list holds.
        QTest::newRow("list page, 16 MB of separators") << Attack([this] {
            // 11 MiB of '#' grows by a third in Base64, to about 15 MB sent, and the page must
            // refuse it rather than print.
            const std::string answer = listPrint("Comune##" + std::string(11 << 20, '#'));
            return answer.find("troppo grande per essere stampato") != std::string::npos
                       ? QStringLiteral("rifiutato")
                       : summary(answer).left(200);
        }) << QStringLiteral("rifiutato") << kListPageGrowthMb;
        QTest::newRow("list page, 300,000 comuni") << Attack([this] {
            // 300,000 distinct comuni, one per line. The answer must count all of them and arrive
            // within 10 s.
            std::string list = "Comune##XCassini\n";
            for (int i = 0; i < 300000; ++i)
                list += "C" + std::to_string(100000 + i) + "##1.2345\n";
            QElapsedTimer timer;
            timer.start();
            const std::string answer = listPrint(list, 20000);
            if (answer.find("Numero di punti: 300000") == std::string::npos)
                return summary(answer).left(200);
            // Linear work takes about a second; the quadratic lookup took minutes.
            return timer.elapsed() < 10000
                       ? QStringLiteral("stampato")
                       : QStringLiteral("stampato in %1 ms").arg(timer.elapsed());
        }) << QStringLiteral("stampato") << kListPageGrowthMb;
        QTest::newRow("log line forged by control bytes in the path and query name")
            << Attack([this] {
                   // The path carries percent-encoded CR LF, a forged timestamp and an ESC, and
                   // tipoquery carries another CR LF.
                   send(
                       "GET /comuni.php%0D%0A2099-01-01%2000:00:00%20falso%1B[2J?tipoquery=x%0D%0Ay"
                       " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
                   const QByteArray log = m_server.log("2099-01-01");
                   // The row's log entry runs from the last "/comuni.php" before the forged date.
                   // It counts as forged if that date starts a new line, or if a raw ESC or CR
                   // reached the log.
                   const QByteArray line =
                       log.mid(log.lastIndexOf("/comuni.php", log.lastIndexOf("2099-01-01")));
                   return line.contains("\n2099") || line.contains('\x1b') || line.contains('\r')
                              ? QStringLiteral("riga falsificata: ") + QString::fromLatin1(line)
                              : QStringLiteral("riga intera");
               })
            << QStringLiteral("riga intera") << 16;
        // A NUL before ".html" must not serve the PDF as HTML, so the expected answer is 404 with
        // no type.
        QTest::newRow("NUL in a static path, to change its type") << Attack([this] {
            return headOf(send("GET /aggiornamenti/GUIDA.PDF%00.html HTTP/1.1\r\nHost: x\r\n"
                               "Connection: close\r\n\r\n"));
        }) << QStringLiteral("404") << 16;
        // The guide written in initTestCase must be typed by its extension despite the upper case
        // and the HTML inside, and must carry nosniff.
        QTest::newRow("upper-case PDF, typed and not to be sniffed") << Attack([this] {
            return headOf(send(
                "GET /aggiornamenti/GUIDA.PDF HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
        }) << QStringLiteral("200 application/pdf nosniff") << 16;
        // The update address must come from the configured base URL, never from the Host header
        // that was sent.
        QTest::newRow("Host header copied into the update address") << Attack([this] {
            const std::string answer =
                send("GET /query.php?tipoquery=controlla_aggiornamenti&versione=0.0.1&user=" +
                     percent(QString::fromUtf8(TafServerProcess::kUser)) +
                     "&pwd=" + percent(QString::fromUtf8(TafServerProcess::kPassword)) +
                     " HTTP/1.1\r\nHost: attaccante.example\r\nConnection: close\r\n\r\n");
            if (answer.find("attaccante") != std::string::npos)
                return QStringLiteral("indirizzo dall'intestazione Host");
            return answer.find("percorsoremoto=\"" + m_server.baseUrl().toStdString()) !=
                           std::string::npos
                       ? QStringLiteral("indirizzo configurato")
                       : summary(answer);
        }) << QStringLiteral("indirizzo configurato") << 16;
        QTest::newRow("registration name with a right-to-left override") << Attack([this] {
            const std::string answer = send(
                post("/registrazione.php", "Content-Type: application/x-www-form-urlencoded\r\n",
                     "email=bidi%40example.it&password=lunga-123&password2=lunga-123&nome="
                     "Mario%E2%80%AE%E2%80%8BRossi"),
                "127.0.0.10");
            return answer.find("Nome e cognome contengono caratteri non ammessi") !=
                           std::string::npos
                       ? QStringLiteral("rifiutato")
                       : summary(answer).left(200);
        }) << QStringLiteral("rifiutato") << 16;
        QTest::newRow("a stranger's guesses on a print page lock out the owner") << Attack([this] {
            const std::string owner = kOwner;
            for (int i = 0; i < 10; ++i)
                send(post("/stampe/pdf_crea.php", kMultipart,
                          multipartBody({{"user", owner},
                                         {"pwd", "prova" + std::to_string(i)},
                                         {"DatiFronte", "x"}})),
                     "127.0.0.11");
            const QString stranger = message(
                send(userCheck(QString::fromUtf8(kOwner), QString::fromUtf8(kVictimPassword)),
                     "127.0.0.11"));
            if (!stranger.startsWith(QLatin1String("KO")))
                return QStringLiteral("indirizzo che indovina non bloccato: ") + stranger;
            return message(
                send(userCheck(QString::fromUtf8(kOwner), QString::fromUtf8(kVictimPassword)),
                     "127.0.0.12"));
        }) << QStringLiteral("OK Benvenuto") << 16;
        QTest::newRow("replacement request in someone else's name, no password") << Attack([this] {
            return summary(send(post("/sostituzione.php", kMultipart,
                                     replacementBody(TafServerProcess::kUser, std::nullopt)),
                                "127.0.0.13"));
        }) << QStringLiteral("200 Utente o password non validi") << 16;
        QTest::newRow("deletion page tells registered from unknown addresses") << Attack([this] {
            // Without a token, a registered address and an unknown one must get byte-identical
            // bodies, and the registered one must not get a form.
            const auto page = [this](const QString &user) {
                return send("GET /cancellazione.php?user=" + percent(user) +
                                " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
                            "127.0.0.13");
            };
            const std::string known = page(QString::fromUtf8(TafServerProcess::kUser));
            const std::string unknown = page(QStringLiteral("nessuno@example.it"));
            if (known.find("<form") != std::string::npos)
                return QStringLiteral("modulo senza gettone");
            return known.substr(known.find("\r\n\r\n")) == unknown.substr(unknown.find("\r\n\r\n"))
                       ? QStringLiteral("stessa pagina")
                       : QStringLiteral("pagine diverse");
        }) << QStringLiteral("stessa pagina") << 16;
        QTest::newRow("deletion page opened with the token of a login") << Attack([this] {
            const std::string user = TafServerProcess::kUser;
            // A token issued through query.php to a logged-in user. Used for that user it must
            // open the form with the token in its hidden field; used for kVictim it must open no
            // form.
            const std::string answer =
                send("GET /query.php?tipoquery=gettone_richieste&user=" + percent(user.c_str()) +
                         "&pwd=" + percent(QString::fromUtf8(TafServerProcess::kPassword)) +
                         " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
                     "127.0.0.1");
            const std::size_t at = answer.find("gettone=\"");
            if (at == std::string::npos)
                return summary(answer).left(200);
            const std::string token = answer.substr(at + 9, answer.find('"', at + 9) - at - 9);
            const std::string form =
                send("GET /cancellazione.php?user=" + percent(user.c_str()) + "&gettone=" + token +
                         " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
                     "127.0.0.1");
            const std::string other =
                send("GET /cancellazione.php?user=" + percent(QString::fromUtf8(kVictim)) +
                         "&gettone=" + token + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
                     "127.0.0.1");
            if (other.find("<form") != std::string::npos)
                return QStringLiteral("gettone valido per un altro utente");
            return form.find("name=\"gettone\" value=\"" + token) != std::string::npos
                       ? QStringLiteral("modulo")
                       : summary(form).left(200);
        }) << QStringLiteral("modulo") << 16;
        QTest::newRow("replacement requests beyond the account's quota") << Attack([this] {
            // Twelve valid replacement requests for the same image, from 127.0.0.1. The last one
            // must hit the quota.
            const std::string pwd =
                QString::fromUtf8(TafServerProcess::kPassword).toLatin1().toStdString();
            std::string answer;
            for (int i = 0; i < 12; ++i)
                answer = send(post("/sostituzione.php", kMultipart,
                                   replacementBody(TafServerProcess::kUser, pwd)),
                              "127.0.0.1");
            return summary(answer);
        }) << QStringLiteral("200 Troppe richieste in attesa per questo utente")
                                                                         << 16;
        QTest::newRow("brute force on one account") << Attack([this] {
            const QString victim = QString::fromUtf8(kVictim);
            QElapsedTimer timer;
            QList<qint64> times;
            for (int i = 0; i < 10; ++i) {
                timer.start();
                const QString answer =
                    message(send(userCheck(victim, QStringLiteral("prova%1").arg(i)), "127.0.0.5"));
                times << timer.elapsed();
                if (answer != QLatin1String("KO Utente o password non riconosciuti"))
                    return QStringLiteral("tentativo %1: %2").arg(i).arg(answer);
            }
            // The quickest of the five tries starting at `from`. For example, 40 ms then 1,045 ms
            // passes (1,045 ≥ 1,000 and 540 < 1,045), while 40 then 900 fails.
            const auto fastest = [&](int from) {
                return *std::min_element(times.begin() + from, times.begin() + from + 5);
            };
            // Against the first five rather than a fixed figure: a busy machine slows every
            // check, but only the delay adds a whole second to the last five.
            if (fastest(5) < kLoginDelayMs || fastest(0) + kLoginDelayMs / 2 >= fastest(5))
                return QStringLiteral("nessun ritardo dopo 5 errori (%1 ms, poi %2 ms)")
                    .arg(fastest(0))
                    .arg(fastest(5));
            // Refused now even with the right password, from the guessing address.
            return message(
                send(userCheck(victim, QString::fromUtf8(kVictimPassword)), "127.0.0.5"));
        }) << QStringLiteral("KO Utente o password non riconosciuti")
                                                    << 16;
    }

    void hostileRequests()
    {
        QFETCH(Attack, attack);
        QFETCH(QString, answer);
        QFETCH(int, maxGrowthMb);
        const qint64 pid = m_server.pid();
        // The resident set before the row, in kB.
        const long before = procStatusKb(pid, "VmRSS:");
        QFile clearRefs(QStringLiteral("/proc/%1/clear_refs").arg(pid));
        QVERIFY(clearRefs.open(QIODevice::WriteOnly)); // resets the peak
        // Writing 5 to clear_refs sets VmHWM back to the current resident set, so the peak read
        // later belongs to this row alone.
        clearRefs.write("5");
        clearRefs.close();

        QElapsedTimer timer;
        timer.start();
        const QString got = attack();
        const qint64 took = timer.elapsed();
        // Peak minus the starting resident set, converted from kB to MB by integer division. For
        // example, 51,200 kB before and a 68,608 kB peak make 17 MB, over a 16 MB limit.
        const long growthMb = (procStatusKb(pid, "VmHWM:") - before) / 1024;
        // Measured after the row, to show the service still answers normally.
        const qint64 ms = ordinaryQuery();
        // Logged before the checks, so a failing row still shows its numbers.
        qInfo("%s | %lld ms | picco +%ld MB | interrogazione ordinaria %lld ms",
              qPrintable(got.left(60)), took, growthMb, ms);
        QVERIFY2(got.startsWith(answer), qPrintable(got));
        QVERIFY2(growthMb <= maxGrowthMb + kAllocatorSlackMb,
                 qPrintable(QStringLiteral("%1 MB").arg(growthMb)));
        // -1 means no answer, and anything under a second passes.
        QVERIFY2(ms >= 0 && ms < 1000, qPrintable(QStringLiteral("%1 ms").arg(ms)));
    }

    // The lock is not an oracle: to the guessing address the brute-forced account answers the
    // right password exactly like a wrong one, and an unknown account exactly like a known one,
    // in about the same time.
    void accountsLookAlike()
    {
        // Runs after hostileRequests, whose brute-force row left kVictim locked for 127.0.0.5. The
        // right password must therefore get the wrong-password answer there.
        QCOMPARE(
            message(send(userCheck(QString::fromUtf8(kVictim), QString::fromUtf8(kVictimPassword)),
                         "127.0.0.5")),
            QStringLiteral("KO Utente o password non riconosciuti"));
        // The quickest of a few tries of each: a busy machine only adds time, never removes it.
        // Five stays under the failures after which the service starts delaying an account.
        qint64 known = std::numeric_limits<qint64>::max();
        qint64 unknown = known;
        QString knownAnswer, unknownAnswer;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer timer;
            timer.start();
            knownAnswer = message(send(
                userCheck(QString::fromUtf8(TafServerProcess::kUser), QStringLiteral("sbagliata")),
                "127.0.0.7"));
            // restart() returns the known account's time and starts timing the unknown one.
            known = std::min(known, timer.restart());
            unknownAnswer = message(send(userCheck(QStringLiteral("nessuno%1@example.it").arg(i),
                                                   QStringLiteral("sbagliata")),
                                         "127.0.0.8"));
            unknown = std::min(unknown, timer.elapsed());
            QCOMPARE(unknownAnswer, knownAnswer);
        }
        // Each minimum must be under twice the other: 120 ms against 70 ms passes, and 120 ms
        // against 50 ms fails.
        QVERIFY2(unknown * 2 > known && known * 2 > unknown,
                 qPrintable(QStringLiteral("%1 ms / %2 ms").arg(known).arg(unknown)));
    }

    // The service must exit with status 0.
    void cleanupTestCase() { QCOMPARE(m_server.stop(), 0); }
};

QTEST_GUILESS_MAIN(TestHostileRequests)
#include "tst_hostile_requests.moc"
