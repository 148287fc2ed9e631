/*
 * Builds result tables from packet text, prints them through the service's list print page and
 * checks the HTML page that comes back. Each check goes through the print helper: it loads a
 * packet into a result table, optionally narrows it with a zone filter, sets the shared session's
 * account and calls PrintList. The page PrintList writes into the temporary folder is then read
 * back and decoded without its byte-order mark. One server, folder and session serve every test.
 * print sets the account on each call, so a wrong password in one test does not carry over to the
 * next.
 */
#include "PacketBuilder.h"
#include "TafServerProcess.h"

#include "core/listprint/ListPrint.h"
#include "core/service/Error.h"
#include "core/service/ResultTable.h"
#include "core/service/ServiceSession.h"
#include "core/zone/ZoneFilter.h"

#include <QDate>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace tavix;

namespace {

// Column layout of every packet except the long-row one. A row may leave any field out, and a
// left-out field prints as an empty cell, as the empty Sezione check shows.
const QList<PacketField> Fields = {
    {"Provincia", "string", 2},
    {"Comune", "string", 5},
    {"Sezione", "string", 1},
    {"Foglio", "string", 4},
    {"PF", "string", 2},
    {"XCassini", "r8"},
    {"YCassini", "r8"},
    {"NordGauss", "r8"},
    {"Annotazioni", "string", 100},
    {"XqYq", "r8"},
};

QByteArray packet(const QList<QByteArray> &rows)
{
    return buildPacket(Fields, rows);
}

// Converts the count to int so QCOMPARE sees the same type on both sides. The strings counted are
// tags, which cannot overlap.
int countOf(const QString &text, const QString &what)
{
    return int(text.count(what));
}

} // namespace

// The list print page of the service, reached the way the program reaches it.
class TestListPrint : public QObject
{
    Q_OBJECT

    TafServerProcess server;
    // Receives the printed page and lista_stampa.txt, and is deleted with the test object.
    QTemporaryDir folder;
    ServiceSession session;

    // A zero radius leaves the table unfiltered. The zone test shows that distances are measured
    // from the origin: the row at (30,40) prints 50.000. An unreadable page gives an empty string,
    // and a page without the mark gives a text that fails every content check.
    QString print(const QByteArray &packetText,
                  const QString &user = QString::fromUtf8(TafServerProcess::kUser),
                  const QString &password = QString::fromUtf8(TafServerProcess::kPassword),
                  double zoneRadius = 0)
    {
        ResultTable table;
        table.LoadPacket(packetText);
        if (zoneRadius > 0)
            ApplyZoneFilter(table, -1, 0, 0, zoneRadius);
        session.setAccount(user, password);
        const QString page = PrintList(
            table, session, server.baseUrl() + u"stampe/stampa_lista.php"_qs, folder.path());
        QFile file(page);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QByteArray bytes = file.readAll();
        if (!bytes.startsWith("\xEF\xBB\xBF")) // the browser reads it as UTF-8 whatever it declares
            return QStringLiteral("no byte-order mark");
        // Drops the three mark bytes before decoding.
        return QString::fromUtf8(bytes.mid(3));
    }

private slots:
    void initTestCase()
    {
        QString error;
        // Uses the plain start and the kUser account, not the demo ones.
        QVERIFY2(server.start(&error), qPrintable(error));
    }

    void aPrintablePageOfTheRows()
    {
        const QString page = print(packet({
            R"(Provincia="RM" Comune="H501" Sezione="A" Foglio="0012" PF="01" XCassini="-12345.5" YCassini="2.0005" Annotazioni="muro")",
            R"(Provincia="RM" Comune="H501" Foglio="0012" PF="02" XCassini="100" Annotazioni="&lt;script&gt;alert(1)&lt;/script&gt; &amp; 'x'")",
            R"(Provincia="RM" Comune="H501" Foglio="1034" PF="07")",
        }));
        QVERIFY(page.startsWith(u"<!DOCTYPE html>"_qs));
        QVERIFY(page.contains(u"<title>Elenco dei punti fiduciali</title>"_qs));
        // The page names the comune from the code H501 given in the rows.
        QVERIFY(page.contains(u"Comune: <b>ROMA (H501)</b>"_qs));
        QVERIFY(page.contains(QDate::currentDate().toString(u"dd/MM/yyyy"_qs)));
        QVERIFY(page.contains(u"Numero di punti: 3"_qs));
        QVERIFY(page.contains(u"size: A4 landscape"_qs));
        QCOMPARE(countOf(page, u"<table>"_qs), 1);
        // One header row plus the three data rows.
        QCOMPARE(countOf(page, u"<tr>"_qs), 4);
        // The grid's titles; the province and, without a zone search, the distance left out.
        QVERIFY(
            page.contains(u"<th>Comune</th><th>Sez</th><th>Foglio</th><th>PF</th><th>X Cassini</th>"
                          "<th>Y Cassini</th><th>Nord Gauss</th><th>Annotazioni</th></tr>"_qs));
        // No ">RM<" cell means the province column is not printed, although every row carries RM.
        QVERIFY(!page.contains(u"Distanza"_qs) && !page.contains(u">RM<"_qs));
        // Numbers get three decimals: -12345.5 becomes -12345.500 and 2.0005 becomes 2.001.
        QVERIFY(page.contains(u"<td class=\"n\">-12345.500</td><td class=\"n\">2.001</td>"_qs));
        QVERIFY(
            page.contains(u"<td>H501</td><td></td><td>0012</td><td>02</td>"_qs)); // empty Sezione
        // The packet's entities decode to a script tag and quotes, and the page escapes them
        // again, the apostrophe as &#39;. So no raw "<script" appears.
        QVERIFY(page.contains(u"&lt;script&gt;alert(1)&lt;/script&gt; &amp; &#39;x&#39;"_qs));
        QVERIFY(!page.contains(u"<script"_qs));
        // PrintList leaves the line-format text beside the page.
        QVERIFY(QFile::exists(folder.filePath(u"lista_stampa.txt"_qs)));
    }

    void aZoneResultShowsItsDistances()
    {
        const QByteArray rows = packet({
            R"(Comune="H501" Foglio="0012" PF="01" XCassini="30" YCassini="40")",
            R"(Comune="H501" Foglio="0012" PF="02" XCassini="300" YCassini="400")",
            R"(Comune="H501" Foglio="0012" PF="03" XCassini="99.999" YCassini="0")",
        });
        const QString page = print(rows, QString::fromUtf8(TafServerProcess::kUser),
                                   QString::fromUtf8(TafServerProcess::kPassword), 100.004);
        // Distances from the origin are 50, 500 and 99.999. A radius of 100.004 keeps the first
        // and the third.
        QVERIFY(page.contains(u"Numero di punti: 2"_qs));
        QVERIFY(page.contains(u"<th>Distanza</th>"_qs));
        QVERIFY(page.contains(u"<td class=\"n\">50.000</td></tr>"_qs));
        QVERIFY(page.contains(u"<td class=\"n\">99.999</td></tr>"_qs));
        QVERIFY(!page.contains(u"300.000"_qs));
    }

    // A value holding the separator or a line break splits its row, which is shown as it split
    // (a line that no longer matches the header cell by cell); the page still comes.
    void aValueThatBreaksTheLineFormat()
    {
        const QString page = print(packet({
            R"(Provincia="RM" Comune="H501" Foglio="0012" PF="01" Annotazioni="uno ## due ## tre&#13;&#10;quattro")",
        }));
        QVERIFY(page.contains(u"<tr><td>RM</td><td>H501</td><td></td><td>0012</td>"_qs));
        // The two "##" separators split the annotation into three cells with their spaces kept.
        QVERIFY(page.contains(u"<td>uno </td><td> due </td><td> tre</td></tr>"_qs));
        // The CR LF (&#13;&#10;) in the value starts a new line, shown as a row of its own.
        QVERIFY(page.contains(u"<tr><td>quattro</td><td></td></tr>"_qs));
        QVERIFY(page.contains(u"</table>"_qs));
    }

    // One row split into many cells must not widen the others: the page stays about as large
    // as the list, whatever a value holds.
    void oneLongRowDoesNotWidenTheOthers()
    {
        // 300 one-cell rows, then one row whose 20000 separators make 20001 cells.
        QList<QByteArray> rows(300, QByteArray(R"(Annotazioni="x")"));
        rows << "Annotazioni=\"" + QByteArray("##").repeated(20000) + "\"";
        const QString page = print(buildPacket({{"Annotazioni", "string", 100000}}, rows));
        QVERIFY(page.contains(u"<tr><td>x</td></tr>"_qs));
        // Header, 300 short rows and the long row: 302.
        QCOMPARE(countOf(page, u"<tr>"_qs), 302);
        // Padding each of the 300 rows to 20001 cells would add about 20001 × 9 characters per
        // row, some 54 million in all, far above this 1 MiB bound.
        QVERIFY2(page.size() < 1024 * 1024, qPrintable(QString::number(page.size())));
    }

    void wrongCredentialsGetAShortRefusal()
    {
        const QString page = print(packet({R"(Comune="H501" Foglio="0012" PF="01")"}),
                                   QString::fromUtf8(TafServerProcess::kUser), u"sbagliata"_qs);
        QVERIFY(page.contains(u"Utente o password non validi"_qs));
        // The refusal carries neither the grid nor any row's data.
        QVERIFY(!page.contains(u"<table"_qs) && !page.contains(u"H501"_qs));
    }

    void aFailedRequestWritesNoPage_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("message");
        // Nothing listens on port 1, so the connection is refused.
        QTest::newRow("refused") << u"http://127.0.0.1:1/stampa_lista.php"_qs
                                 << u"rifiutato la connessione"_qs;
        QTest::newRow("HTTP error") << server.baseUrl() + u"stampe/manca.php"_qs << u"404"_qs;
    }

    void aFailedRequestWritesNoPage()
    {
        QFETCH(QString, address);
        QFETCH(QString, message);
        // Removes a page left by the previous data row, so the check at the end judges only this
        // attempt.
        QFile::remove(folder.filePath(u"file.html"_qs));
        ResultTable table;
        table.LoadPacket(packet({R"(Comune="H501" Foglio="0012" PF="01")"}));
        try {
            session.setAccount(u"u"_qs, u"p"_qs);
            PrintList(table, session, address, folder.path());
            // Reached only if PrintList returns instead of throwing.
            QFAIL("no error");
        } catch (const Error &e) {
            QVERIFY2(e.text().contains(message), qPrintable(e.text()));
        }
        QVERIFY(!QFile::exists(folder.filePath(u"file.html"_qs)));
    }
};

QTEST_GUILESS_MAIN(TestListPrint)
#include "tst_listprint_e2e.moc"
