// kill -9 of the archive service in the middle of its writes: whatever it acknowledged is there
// after a restart on the same folder, nothing half-written is visible, and it serves again.
#include "TafServerProcess.h"

#include <QBuffer>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

#include <httplib.h>

#include <csignal>
#include <sqlite3.h>

#include <atomic>
#include <map>
#include <thread>

namespace {

// One upload target: the point's key columns as text and, in kind, the index into kFields of the
// single image field that carries the picture.
struct Slot
{
    std::string comune, sezione, foglio, pf;
    int kind;
};

// The four image fields of an upload, in the order kind indexes them. Skipping the five characters
// of "file_" gives the stored file's suffix: kFields[2] + 5 is "emp", as in "01_emp.png".
constexpr const char *kFields[] = {"file_planim", "file_altim", "file_emp", "file_infoaus"};

// Runs one statement on its own read-only connection, so it sees only what the service committed.
// Every row comes back with each column as text and NULL as an empty string. A statement that does
// not prepare yields no rows.
std::vector<std::vector<std::string>> rows(const QString &database, const char *sql)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(qPrintable(database), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *q = nullptr;
    std::vector<std::vector<std::string>> out;
    if (sqlite3_prepare_v2(db, sql, -1, &q, nullptr) == SQLITE_OK) {
        while (sqlite3_step(q) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int c = 0; c < sqlite3_column_count(q); ++c) {
                const auto *text = sqlite3_column_text(q, c);
                row.emplace_back(text ? reinterpret_cast<const char *>(text) : "");
            }
            out.push_back(row);
        }
    }
    // Both calls run on every path, and sqlite3_finalize accepts the null statement that a failed
    // prepare leaves.
    sqlite3_finalize(q);
    sqlite3_close(db);
    return out;
}

// A picture large enough that storing it takes a moment.
QByteArray noisyPng(quint32 seed)
{
    // Random pixels leave PNG compression little to remove, so the file stays close to its raw
    // size. The same seed always gives the same bytes, which the tests compare later.
    QImage image(300, 200, QImage::Format_RGB32);
    QRandomGenerator rng(seed);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, rng.generate());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Builds the multipart body by hand with the boundary "confine", the one callers name in their
// Content-Type. The three unused image fields go first and empty, then the chosen one with the
// picture in Base64. For example, kind 1 sends file_planim, file_emp and file_infoaus empty, then
// file_altim.
std::string uploadBody(const Slot &slot, const QByteArray &png)
{
    std::string body;
    const auto part = [&](const std::string &name, const std::string &value) {
        body += "--confine\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
                value + "\r\n";
    };
    part("user", TafServerProcess::kUser);
    part("comune", slot.comune);
    part("sezione", slot.sezione);
    part("foglio", slot.foglio);
    part("pf", slot.pf);
    for (int k = 0; k < 4; ++k)
        if (k != slot.kind)
            part(kFields[k], "");
    part(kFields[slot.kind], png.toBase64().toStdString());
    // The password travels as Latin-1 bytes, not UTF-8.
    part("pwd", QString::fromUtf8(TafServerProcess::kPassword).toLatin1().toStdString());
    return body + "--confine--\r\n";
}

// Files below the images folder, relative to the root.
QStringList imageFiles(const QString &root)
{
    QStringList files;
    // Only files, at any depth below immagini. Cutting the root and its slash leaves paths like
    // "immagini/H501/0120/01_emp.png", the form the percorso column uses, and sorting makes the
    // two lists comparable.
    QDirIterator it(root + QStringLiteral("/immagini"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next().mid(root.size() + 1);
    files.sort();
    return files;
}

// Every row has its whole file, every file its row, nothing temporary is left.
void checkArchive(const TafServerProcess &server)
{
    // Comparing the two sorted lists catches, in one check, a file without a row, a row without a
    // file and any leftover temporary file below immagini.
    QStringList named;
    for (const auto &row : rows(server.databasePath(), "SELECT percorso FROM immagini"))
        named << QString::fromStdString(row[0]);
    named.sort();
    QCOMPARE(imageFiles(server.rootPath()), named);
    for (const QString &path : named)
        QVERIFY2(!QImage(server.rootPath() + QLatin1Char('/') + path).isNull(), qPrintable(path));
    QCOMPARE(rows(server.databasePath(), "PRAGMA integrity_check")[0][0], std::string("ok"));
}

} // namespace

class TestCrashSafety : public QObject
{
    Q_OBJECT

private slots:
    void uploadLoopKilledAtRandom()
    {
        // The uploader writes to a service that is killed under it: that must not kill the test.
        std::signal(SIGPIPE, SIG_IGN);
        TafServerProcess server;
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        // Every point in taf times the four kinds, in the order SQLite returns the points. pf is
        // zero-padded to two digits, as the upload form sends it.
        std::vector<Slot> targets;
        for (const auto &row :
             rows(server.databasePath(),
                  "SELECT codice, sezione, foglio, printf('%02d', pf_num) FROM taf"))
            for (int kind = 0; kind < 4; ++kind)
                targets.push_back({row[0], row[1], row[2], row[3], kind});
        // The seed drives only the kill delays, and it is logged so that a failing run's timing is
        // known.
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("seme: %u", seed);
        QRandomGenerator rng(seed);

        // Picture i depends only on i, so the bytes recorded as acknowledged are exactly the bytes
        // that were sent.
        std::vector<QByteArray> pictures;
        for (std::size_t i = 0; i < targets.size(); ++i)
            pictures.push_back(noisyPng(static_cast<quint32>(i)));
        // Kept across rounds, so after every restart all earlier acknowledgements are checked
        // again, not only the latest.
        std::map<std::string, QByteArray> acknowledged; // stored path -> bytes
        std::size_t next = 0;
        // At most three kill-and-restart rounds, and fewer if the targets run out.
        for (int round = 0; round < 3 && next < targets.size(); ++round) {
            // Shared with the uploader thread. done is filled only by that thread and read only
            // after join.
            std::atomic<bool> stop = false;
            std::atomic<int> finished = 0;
            std::vector<std::pair<std::size_t, QByteArray>> done;
            std::thread uploader([&] {
                httplib::Client http("127.0.0.1", server.port());
                http.set_read_timeout(10);
                for (std::size_t i = next; i < targets.size() && !stop; ++i) {
                    const auto res = http.Post("/upload.php", uploadBody(targets[i], pictures[i]),
                                               "multipart/form-data; boundary=confine");
                    // No response means the service is gone or the connection broke, and the
                    // round's uploads end there.
                    if (!res)
                        break;
                    // Only a 200 with an empty body counts as a store. An answer that carries a
                    // message still counts as finished but is not expected in the archive.
                    if (res->status == 200 && res->body.empty())
                        done.emplace_back(i, pictures[i]);
                    ++finished;
                }
            });
            // Somewhere after the first answer, wherever the next upload happens to be.
            for (int waited = 0; finished == 0 && waited < 30000; waited += 10)
                QThread::msleep(10);
            QThread::msleep(rng.bounded(150));
            server.kill();
            // Set after the kill, so the uploader either fails its request or sees the flag; join
            // then waits for it.
            stop = true;
            uploader.join();
            for (const auto &[i, png] : done) {
                const Slot &s = targets[i];
                // For example, comune H501, an empty sezione, foglio 0120, pf 01 and kind 2 give
                // "immagini/H501/0120/01_emp.png".
                acknowledged["immagini/" + s.comune + s.sezione + "/" + s.foglio + "/" + s.pf +
                             "_" + std::string(kFields[s.kind] + 5) + ".png"] = png;
            }
            // The upload after the last acknowledged one may have been in flight at the kill,
            // stored or not, so it is left out. If index 7 was the last acknowledged, the next
            // round starts at 9; with nothing acknowledged, the round moves on by one.
            next = done.empty() ? next + 1 : done.back().first + 2; // skip the interrupted one

            // Restarts the service on the same database and folder.
            QVERIFY2(server.serve(&error), qPrintable(error));
            checkArchive(server);
            for (const auto &[path, png] : acknowledged) {
                QFile file(server.rootPath() + QLatin1Char('/') + QString::fromStdString(path));
                QVERIFY2(file.open(QIODevice::ReadOnly), path.c_str());
                QCOMPARE(file.readAll(), png);
            }
        }
        // Without at least one acknowledgement, the checks above would have proven nothing.
        QVERIFY2(!acknowledged.empty(), "no upload finished before the kills");
        httplib::Client http("127.0.0.1", server.port());
        // A lookup by fiscal code must still find ROMA after the last restart.
        const auto answer = http.Get("/comuni.php?tipoquery=ncomune_per_codice&condizione="
                                     "CodiceFiscale%3D%27H501%27");
        QVERIFY(answer && answer->body.find("ROMA") != std::string::npos);
    }

    // Two services on one archive race to store different pictures for the same slots: one
    // wins each slot, the other is told the point has that image, and the file is the winner's.
    void twoServicesOnOneFolder()
    {
        std::signal(SIGPIPE, SIG_IGN);
        TafServerProcess first;
        QString error;
        QVERIFY2(first.start(&error), qPrintable(error));
        // A second instance of the same program runs on the first one's database and folder. Port
        // 0 lets it pick a free port, which it prints.
        QProcess second;
        second.start(TafServerProcess::executable(),
                     {QStringLiteral("serve"), QStringLiteral("--db"), first.databasePath(),
                      QStringLiteral("--root"), first.rootPath(), QStringLiteral("--port"),
                      QStringLiteral("0")});
        // Makes sure the second process dies however the test ends, including on a failed check.
        const auto stopSecond = qScopeGuard([&] {
            second.kill();
            second.waitForFinished();
        });
        QVERIFY(second.waitForReadyRead(30000));
        const QByteArray listening = second.readAllStandardOutput().trimmed();
        // The port is read from the first output line: the digits after the last ':', with the
        // line's final character dropped. The check on secondPort confirms that the parse gave a
        // number.
        const int secondPort = listening.mid(listening.lastIndexOf(':') + 1).chopped(1).toInt();
        QVERIFY2(secondPort > 0, listening.constData());

        // Four slots, two of them on pf 01 with different kinds, and each is raced once.
        const std::vector<Slot> slotsToFill = {{"H501", "", "0120", "01", 0},
                                               {"H501", "", "0120", "02", 1},
                                               {"H501", "", "0120", "03", 2},
                                               {"H501", "", "0120", "01", 3}};
        for (const Slot &slot : slotsToFill) {
            // Seeds 1 and 2 make the two pictures differ, so the stored file shows which service
            // won.
            const QByteArray mine = noisyPng(1), theirs = noisyPng(2);
            std::string answers[2];
            const auto upload = [&](int port, const QByteArray &png, std::string &answer) {
                httplib::Client http("127.0.0.1", port);
                const auto res = http.Post("/upload.php", uploadBody(slot, png),
                                           "multipart/form-data; boundary=confine");
                // A missing response becomes a non-empty text, so it counts as the losing answer
                // and then fails the check for the refusal message.
                answer = res ? res->body : "nessuna risposta";
            };
            std::thread a(upload, first.port(), std::cref(mine), std::ref(answers[0]));
            std::thread b(upload, secondPort, std::cref(theirs), std::ref(answers[1]));
            a.join();
            b.join();
            // Exactly one of the two answers is empty, meaning exactly one store succeeded.
            QVERIFY2(answers[0].empty() != answers[1].empty(),
                     (answers[0] + " / " + answers[1]).c_str());
            const std::string &lost = answers[0].empty() ? answers[1] : answers[0];
            QVERIFY2(lost.find("ha gia'") != std::string::npos, lost.c_str());
            QFile stored(first.rootPath() + QStringLiteral("/immagini/H501/0120/%1_%2.png")
                                                .arg(QString::fromStdString(slot.pf),
                                                     QString::fromLatin1(kFields[slot.kind] + 5)));
            QVERIFY(stored.open(QIODevice::ReadOnly));
            // The file holds the winner's picture: mine if the first service's answer was empty.
            QCOMPARE(stored.readAll(), answers[0].empty() ? mine : theirs);
        }
        // A graceful stop, so the second instance is gone before the archive is checked.
        second.terminate();
        QVERIFY(second.waitForFinished(10000));
        checkArchive(first);
    }

    // Killed once early (while the archive files are imported) and once while the images are
    // drawn, at random points; each time the service starts on what is left and serves it.
    void seedKilledAtRandom()
    {
        // Not started here: seed fills its database and folder first, and serve then starts on
        // them.
        TafServerProcess server;
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("seme: %u", seed);
        QRandomGenerator rng(seed);
        // The first phase kills the seeder at a random time after it starts. The second phase
        // first waits for "archivio:" in the seeder's log.
        for (const char *phase : {"", "archivio:"}) {
            QProcess seeding;
            // The seeder reports progress on standard error, and readAll reads that channel.
            seeding.setReadChannel(QProcess::StandardError);
            seeding.start(TafServerProcess::executable(),
                          {QStringLiteral("seed"), QStringLiteral("--db"), server.databasePath(),
                           QStringLiteral("--root"), server.rootPath()});
            QVERIFY(seeding.waitForStarted());
            QByteArray log;
            // Reads until the phase's marker shows up, or until 60 s pass with no output.
            while (!log.contains(phase) && seeding.waitForReadyRead(60000))
                log += seeding.readAll();
            QVERIFY2(log.contains(phase), log.constData());
            // The delay is 300 to 1799 ms in the first phase, and 0 to 1999 ms after the marker in
            // the second.
            QThread::msleep(*phase ? rng.bounded(2000) : 300 + rng.bounded(1500));
            // On Unix, QProcess::kill sends SIGKILL, which gives the seeder no chance to tidy up.
            seeding.kill();
            seeding.waitForFinished();

            QString error;
            // Each round serves what the killed seeder left, and the second round seeds again on
            // top of it.
            QVERIFY2(server.serve(&error), qPrintable(error));
            checkArchive(server);
            // Points and their image counts agree: imports and image batches are whole.
            QCOMPARE(rows(server.databasePath(),
                          "SELECT count(*) FROM taf t WHERE immagini <> (SELECT count(*) FROM "
                          "immagini i WHERE i.codice = t.codice AND i.sezione = t.sezione AND "
                          "i.foglio = t.foglio AND i.pf_num = t.pf_num)")[0][0],
                     std::string("0"));
            httplib::Client http("127.0.0.1", server.port());
            const auto answer = http.Get("/comuni.php?tipoquery=codice_per_ncomune&condizione="
                                         "NomeComune%3D%27ROMA%27");
            QVERIFY(answer);
            QCOMPARE(answer->status, 200);
            // The service must exit with status 0 when asked to stop.
            QCOMPARE(server.stop(), 0);
        }
    }
};

QTEST_GUILESS_MAIN(TestCrashSafety)
#include "tst_crash_safety.moc"
