/*
 * Drives the catalogue queries of TDM_Data against a LoopbackHttpServer whose replies come from
 * the replaceable answer function, and checks both the exact requests sent and how the replies
 * become results. init runs before each test: it installs a default answer, starts a new server,
 * points the service base at it and builds a TDM_Data with short timeouts and a fixed account.
 * Each test therefore starts with an empty request log. Tests replace answer to serve DATAPACKET
 * XML, pages that are not XML, or plain bodies. RecordingNotifier captures the message boxes that
 * failures show.
 */
#include "LoopbackHttpServer.h"
#include "RecordingNotifier.h"

#include "core/service/DMTAFQueryPhp.h"
#include "core/service/Error.h"
#include "core/service/ServiceConstants.h"

#include <QFile>
#include <QTest>
#include <QUrlQuery>

#include <functional>

using namespace tavix;
using Req = LoopbackHttpServer::Request;
using Resp = LoopbackHttpServer::Response;

namespace {

// Wraps field definitions and rows in the DATAPACKET document that the replies use; an empty rows
// argument gives a packet with no records.
QByteArray packet(const QByteArray &fields, const QByteArray &rows)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DATAPACKET "
           "Version=\"2.0\"><METADATA><FIELDS>" +
           fields + "</FIELDS></METADATA><ROWDATA>" + rows + "</ROWDATA></DATAPACKET>";
}

// Every field gets a fixed width of 50, and the type defaults to string.
QByteArray field(const char *name, const char *type = "string")
{
    return QByteArray("<FIELD attrname=\"") + name + "\" fieldtype=\"" + type + "\" WIDTH=\"50\"/>";
}

// The reply to each comune-name lookup: ROMA resolves to code H501 in region LAZIO, and the
// queries then send that code as comune and the region in the file name.
const QByteArray kLookupRoma = packet(field("Regione") + field("CodiceFiscale"),
                                      "<ROW Regione=\"LAZIO\" CodiceFiscale=\"H501\"/>");

// The target holds only the path and the query, so a dummy scheme and host make it a URL that
// QUrlQuery can read; values come back fully decoded.
QString param(const Req &r, const char *key)
{
    const QUrl url = QUrl::fromEncoded("http://x" + r.target);
    return QUrlQuery(url).queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
}

// The text of the tavix::Error that `step` throws.
QString raised(const std::function<void()> &step)
{
    try {
        step();
    } catch (const Error &e) {
        return e.text();
    }
    // A step that throws nothing yields this fixed text, so a comparison with an expected error
    // fails visibly instead of passing.
    return QStringLiteral("nothing raised");
}

// The query string as sent, after the page name.
QByteArray queryOf(const Req &r)
{
    // With no '?', indexOf gives -1 and mid(0) returns the whole target.
    return r.target.mid(r.target.indexOf('?') + 1);
}

} // namespace

class TestQueryCatalogue : public QObject
{
    Q_OBJECT

    std::function<Resp(const Req &)> answer;
    // The server is recreated in init for each test, so requests holds only the traffic of that
    // test.
    std::unique_ptr<LoopbackHttpServer> server;
    std::unique_ptr<TDM_Data> dm;

private slots:
    void init()
    {
        // The default reply is the lookup answer or three Foglio rows with 0340 twice, which
        // commaListsKeepOrderAndDuplicates relies on.
        answer = [](const Req &r) {
            if (param(r, "tipoquery") == QLatin1String("codice_per_ncomune"))
                return Resp{200, kLookupRoma};
            return Resp{200, packet(field("Foglio"), "<ROW Foglio=\"0120\"/><ROW Foglio=\"0340\"/>"
                                                     "<ROW Foglio=\"0340\"/>")};
        };
        // The handler reads this->answer at request time, so a test can replace answer after init
        // and the running server uses the new one.
        server = std::make_unique<LoopbackHttpServer>([this](const Req &r) { return answer(r); });
        // Every service page is sent to the loopback server.
        setServiceBaseOverride(server->url().toString());
        HttpTransport::Timeouts t;
        t.idleMs = 500;
        t.totalMs = 3000;
        t.postMs = 1000;
        dm = std::make_unique<TDM_Data>(t);
        // The password holds '&' and a space, so the expected queries carry them as %26 and %20,
        // and the user's '@' as %40.
        dm->session().setAccount(QStringLiteral("geo@studio.it"), QStringLiteral("p&w d"));
    }

    void perComuneQueriesLookUpThenSendPairsInOrder_data()
    {
        QTest::addColumn<int>("op");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray cred = "user=geo%40studio.it&pwd=p%26w%20d";
        // The file name comes from the looked-up region in lower case: LAZIO gives taf_lazio.csv.
        const QByteArray file = "filename=.%2Ftaf%2Ftaf_lazio.csv";
        // The expected strings fix the exact order of the pairs, which differs from query to
        // query; Fogli_PerNComune, for one, sends the credentials before comune.
        QTest::newRow("whole comune")
            << 0 << "tipoquery=Taf_Per_NComune&comune=H501&" + cred + "&" + file;
        QTest::newRow("pf/foglio")
            << 1 << "tipoquery=TAF_Per_PFFoglio&comune=H501&pf=05&" + cred + "&foglio=0120&" + file;
        QTest::newRow("sheet interval")
            << 2
            << "tipoquery=TAF_Per_IntervalloFogli&comune=H501&dafoglio=0010&afoglio=0020&" + cred +
                   "&" + file;
        QTest::newRow("reliability")
            << 3
            << "tipoquery=TAF_Per_Int_Attendibilita&comune=H501&davalore=10&avalore=50&" + cred +
                   "&" + file;
        QTest::newRow("sheets of comune")
            << 4 << "tipoquery=Fogli_PerNComune&" + cred + "&comune=H501&" + file;
        QTest::newRow("pf of sheet")
            << 5 << "tipoquery=PF_PerNComuneEFoglio&comune=H501&" + cred + "&foglio=0120&" + file;
        QTest::newRow("reliabilities of comune")
            << 6 << "tipoquery=Attendibilita_PerNComune&comune=H501&" + cred + "&" + file;
    }
    void perComuneQueriesLookUpThenSendPairsInOrder()
    {
        QFETCH(int, op);
        QFETCH(QByteArray, expected);
        answer = [](const Req &r) {
            if (param(r, "tipoquery") == QLatin1String("codice_per_ncomune"))
                return Resp{200, kLookupRoma};
            return Resp{200, packet(field("Foglio") + field("PF") + field("Attendibilita_P"),
                                    "<ROW Foglio=\"0120\" PF=\"05\" Attendibilita_P=\"7\"/>")};
        };
        const QString roma = QStringLiteral("ROMA");
        switch (op) {
        case 0: dm->QueryTafByComune(roma); break;
        case 1: dm->QueryTafByPFFoglio(roma, QStringLiteral("05"), QStringLiteral("0120")); break;
        case 2:
            dm->QueryTafByFogliInterval(roma, QStringLiteral("0010"), QStringLiteral("0020"));
            break;
        case 3:
            dm->QueryTafByReliabilityInterval(roma, QStringLiteral("10"), QStringLiteral("50"));
            break;
        case 4: dm->QueryFogliOfComune(roma); break;
        case 5: dm->QueryPFOfComuneFoglio(roma, QStringLiteral("0120")); break;
        case 6: dm->QueryReliabilitiesOfComune(roma); break;
        }
        // Each per-comune query makes two requests: the name lookup, then the query with the code
        // the lookup returned.
        QCOMPARE(server->requests.size(), 2);
        // The name goes into a quoted condition, NomeComune='ROMA', which is percent-encoded in
        // the target.
        QCOMPARE(server->requests[0].target,
                 "/" + comuniPage().toUtf8() +
                     "?tipoquery=codice_per_ncomune&condizione=NomeComune%3D%27ROMA%27");
        QCOMPARE(queryOf(server->requests[1]), expected);
        // The lookup and the query go to different pages, comuniPage and queryPage.
        QVERIFY(server->requests[1].target.startsWith("/" + queryPage().toUtf8() + "?"));
    }

    void commaListsKeepOrderAndDuplicates()
    {
        // The values of one column come back joined by commas, in row order and with duplicates
        // kept.
        QCOMPARE(dm->QueryFogliOfComune(QStringLiteral("ROMA")), QStringLiteral("0120,0340,0340"));
    }

    void listQueriesTakeItemsApartByPosition()
    {
        answer = [](const Req &) { return Resp{200, packet(field("PF"), "")}; };
        // Each item is split at '/' into sheet and comune code, and the parts are regrouped into
        // lists separated by ';' (sent as %3B); no lookup request is made and the filename is
        // empty.
        dm->QueryTafByFogliList(QStringLiteral("0120/A123,0340/B2345"));
        QCOMPARE(queryOf(server->requests.value(0)),
                 QByteArray("tipoquery=TAF_Per_Fogli_CComuni&user=geo%40studio.it&pwd=p%26w%20d"
                            "&filename=&lfogli=0120%3B0340&lcomuni=A123%3BB2345"));
        // PF items are PF/sheet/comune; the PF "5" goes out as "05", while "12" is sent unchanged.
        dm->QueryTafByPFList(QStringLiteral("5/0120/A123,12/0340/B2345"));
        QCOMPARE(queryOf(server->requests.value(1)),
                 QByteArray("tipoquery=TAF_Per_PF_Fogli_CComuni&user=geo%40studio.it&pwd=p%26w%20d"
                            "&filename=&lpf=05%3B12&lfogli=0120%3B0340&lcomuni=A123%3BB2345"));
    }

    void emptyListsSendNothing()
    {
        // An empty list sends no request and returns an outcome with no error and rows that are
        // not active.
        const QueryOutcome sheets = dm->QueryTafByFogliList(QString());
        const QueryOutcome pfs = dm->QueryTafByPFList(QString());
        QVERIFY(!sheets.error && !sheets.rows.isActive());
        QVERIFY(!pfs.error && !pfs.rows.isActive());
        QVERIFY(server->requests.isEmpty());
    }

    void unknownRegionSendsEmptyFilenameAndApostrophesAreDoubled()
    {
        answer = [](const Req &r) {
            if (param(r, "tipoquery") == QLatin1String("codice_per_ncomune"))
                return Resp{200, packet(field("Regione") + field("CodiceFiscale"),
                                        "<ROW Regione=\"Val d'Aosta\" CodiceFiscale=\"I331\"/>")};
            return Resp{200, packet(field("PF"), "")};
        };
        // The apostrophe in the name is doubled inside the quoted condition; the region "Val
        // d'Aosta" yields an empty filename, which is still sent as the last pair.
        dm->QueryTafByComune(QStringLiteral("SAINT-PIERRE D'AOSTA"));
        QCOMPARE(param(server->requests[0], "condizione"),
                 QStringLiteral("NomeComune='SAINT-PIERRE D''AOSTA'"));
        QCOMPARE(param(server->requests[1], "filename"), QString());
        QVERIFY(queryOf(server->requests[1]).endsWith("&filename="));
    }

    void singleValuesAndNoRow()
    {
        answer = [](const Req &r) {
            const QString q = param(r, "tipoquery");
            if (q == QLatin1String("controlla_user"))
                return Resp{200, packet(field("messaggio"), "<ROW messaggio=\"ok Benvenuto\"/>")};
            if (q == QLatin1String("controlla_aggiornamenti"))
                return Resp{200, packet(field("percorsoremoto") + field("fileremoto"),
                                        "<ROW percorsoremoto=\"rel/\" fileremoto=\"Setup.exe\"/>")};
            return Resp{200, packet(field("NomeComune") + field("data_taf"), "")};
        };
        // QueryUserCheck returns the messaggio field of the single row and sends the credentials
        // given as arguments, not the account set in init.
        QCOMPARE(
            dm->QueryUserCheck(QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("1.0")),
            QStringLiteral("ok Benvenuto"));
        QCOMPARE(queryOf(server->requests.last()),
                 QByteArray("tipoquery=controlla_user&user=u&pwd=p&versione=1.0"));
        const auto update =
            dm->QueryUpdateCheck(QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("1.0"));
        // The address joins percorsoremoto and fileremoto, while fileName is fileremoto alone.
        QCOMPARE(update.address, QStringLiteral("rel/Setup.exe"));
        QCOMPARE(update.fileName, QStringLiteral("Setup.exe"));
        QCOMPARE(queryOf(server->requests.last()),
                 QByteArray("tipoquery=controlla_aggiornamenti&versione=1.0&user=u&pwd=p"));
        // An empty packet gives an empty string, not an error, for these single-value queries.
        QCOMPARE(dm->QueryComuneName(QStringLiteral("Z999")), QString());
        QCOMPARE(dm->QueryTafUpdateDate(), QString());
        // QueryTafUpdateDate sends the account set in init, encoded like the other queries.
        QCOMPARE(queryOf(server->requests.last()),
                 QByteArray("tipoquery=data_agg_taf&user=geo%40studio.it&pwd=p%26w%20d"));
    }

    void failedLoadShowsTheBoxOnceThenErrorOrEmptyText()
    {
        RecordingNotifier rec;
        answer = [](const Req &r) {
            if (param(r, "tipoquery") == QLatin1String("codice_per_ncomune"))
                return Resp{200, kLookupRoma};
            return Resp{200, "this is not xml"};
        };
        // Under the pf/foglio policy, a reply that is not XML shows one error box and returns an
        // empty outcome without an error.
        const QueryOutcome empty = dm->QueryTafByPFFoglio(
            QStringLiteral("ROMA"), QStringLiteral("05"), QStringLiteral("0120"));
        QVERIFY(!empty.error);
        QCOMPARE(rec.messages, QStringList{QStringLiteral("Errore|Interrogazione fallita")});
        QVERIFY(!empty.rows.isActive());

        rec.messages.clear();
        // The whole-comune query fails on the same reply with an error, and still shows the box
        // exactly once.
        QVERIFY(dm->QueryTafByComune(QStringLiteral("ROMA")).error);
        QCOMPARE(rec.messages.size(), 1);
    }

    // Every selection, whichever request fails: the box once, then the error of the closed
    // table or an empty answer, as its policy says; a failed lookup is an error for all.
    void eachSelectionFailsByItsPolicy_data()
    {
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("failing"); // the tipoquery answered with what is not XML
        QTest::addColumn<QString>("error");   // null: an empty answer
        const QString lookup = QStringLiteral("codice_per_ncomune");
        // The expected errors are taken from what an unopened ResultTable throws, one when
        // counting records and one when reading the Regione field after a failed lookup, so their
        // wording is not repeated here.
        const QString closed = raised([] { ResultTable().recordCount(); });
        const QString noLookup =
            raised([] { ResultTable().fieldByName(QStringLiteral("Regione")); });
        QTest::newRow("whole comune: error") << 0 << "Taf_Per_NComune" << closed;
        QTest::newRow("sheet interval: error") << 1 << "TAF_Per_IntervalloFogli" << closed;
        QTest::newRow("reliability: error") << 2 << "TAF_Per_Int_Attendibilita" << closed;
        QTest::newRow("pf/foglio: empty") << 3 << "TAF_Per_PFFoglio" << QString();
        QTest::newRow("sheet list: empty") << 4 << "TAF_Per_Fogli_CComuni" << QString();
        QTest::newRow("pf list: empty") << 5 << "TAF_Per_PF_Fogli_CComuni" << QString();
        // A failing lookup gives an error even for pf/foglio, whose own failure would give an
        // empty answer.
        QTest::newRow("pf/foglio, its lookup failing: error") << 3 << lookup << noLookup;
        QTest::newRow("whole comune, its lookup failing: error") << 0 << lookup << noLookup;
    }
    void eachSelectionFailsByItsPolicy()
    {
        QFETCH(int, op);
        QFETCH(QString, failing);
        QFETCH(QString, error);
        // Only the chosen tipoquery gets a body that is not XML; the lookup and the other queries
        // answer normally.
        answer = [failing](const Req &r) {
            const QString q = param(r, "tipoquery");
            if (q == failing)
                return Resp{200, "this is not xml"};
            if (q == QLatin1String("codice_per_ncomune"))
                return Resp{200, kLookupRoma};
            return Resp{200, packet(field("PF"), "<ROW PF=\"05\"/>")};
        };
        RecordingNotifier rec;
        const QString roma = QStringLiteral("ROMA");
        QueryOutcome outcome;
        switch (op) {
        case 0: outcome = dm->QueryTafByComune(roma); break;
        case 1:
            outcome =
                dm->QueryTafByFogliInterval(roma, QStringLiteral("0010"), QStringLiteral("0020"));
            break;
        case 2:
            outcome =
                dm->QueryTafByReliabilityInterval(roma, QStringLiteral("10"), QStringLiteral("50"));
            break;
        case 3:
            outcome = dm->QueryTafByPFFoglio(roma, QStringLiteral("05"), QStringLiteral("0120"));
            break;
        case 4: outcome = dm->QueryTafByFogliList(QStringLiteral("0120/H501")); break;
        case 5: outcome = dm->QueryTafByPFList(QStringLiteral("05/0120/H501")); break;
        }
        QCOMPARE(rec.messages, QStringList{QStringLiteral("Errore|Interrogazione fallita")});
        QVERIFY(!outcome.rows.isActive());
        // A missing error and an empty error would both pass value_or, so the next check separates
        // them by whether the error exists at all.
        QCOMPARE(outcome.error.value_or(QString()), error);
        QCOMPARE(bool(outcome.error), !error.isNull());
        // The last request is the failing one, which shows that nothing is sent after a failure.
        QVERIFY(server->requests.last().target.contains(failing.toUtf8())); // nothing sent after
    }

    void unreachableServerFailsTheLookupFirst()
    {
        RecordingNotifier rec;
        // Port 1 on the loopback address refuses the connection here, so the lookup, the first
        // request, fails and the query returns an error after one box.
        setServiceBaseOverride(QStringLiteral("http://127.0.0.1:1/"));
        const QueryOutcome failed = dm->QueryTafByComune(QStringLiteral("ROMA"));
        QVERIFY(failed.error);
        QCOMPARE(rec.messages.size(), 1);
        QVERIFY(!failed.rows.isActive());
    }

    void xmlThatIsNotAPacketIsTheCallersError()
    {
        RecordingNotifier rec;
        answer = [](const Req &) { return Resp{200, "<html><body>404</body></html>"}; };
        // XML that is not a DATAPACKET throws an Error to the caller and shows no box, unlike a
        // failed load.
        QVERIFY_THROWS_EXCEPTION(Error, dm->QueryComuneName(QStringLiteral("H501")));
        QVERIFY(rec.messages.isEmpty());
    }

    void imagesAreDownloadedUnderTheirLocalNames()
    {
        answer = [](const Req &r) {
            // The first request asks for the image paths; every other request is a download
            // answered with its own target, so the saved bytes show which path was fetched.
            if (r.target.contains("download_img"))
                return Resp{200, packet(field("monografia_planim") + field("monografia_altim") +
                                            field("emp") + field("info_ausiliarie"),
                                        "<ROW monografia_planim=\"img/a.png\" monografia_altim=\"\""
                                        " emp=\"img/e.jpg\" info_ausiliarie=\"img/i.jpg\"/>")};
            return Resp{200, "IMG:" + r.target, "image/png"};
        };
        // The four local names follow the four fields in order, and an empty path gives an empty
        // name.
        const auto got = dm->DownloadImages(QStringLiteral("H501"), QString(),
                                            QStringLiteral("0120"), QStringLiteral("05"));
        QCOMPARE(got.status, QStringLiteral("OK"));
        // Only the endings of the names are checked; the rest of each path is chosen by
        // DownloadImages.
        QVERIFY(got.localNames[0].endsWith(QLatin1String("p1n2g3a")));
        QCOMPARE(got.localNames[1], QString());
        QVERIFY(got.localNames[2].endsWith(QLatin1String("j1p2g3c")));
        QVERIFY(got.localNames[3].endsWith(QLatin1String("j1p2g3d")));
        QFile e(got.localNames[2]);
        QVERIFY(e.open(QIODevice::ReadOnly));
        // The relative path img/e.jpg is fetched from the server root as /img/e.jpg.
        QCOMPARE(e.readAll(), QByteArray("IMG:/img/e.jpg"));
        QCOMPARE(queryOf(server->requests[0]),
                 QByteArray("tipoquery=download_img&user=geo%40studio.it&pwd=p%26w%20d&comune=H501"
                            "&sezione=&foglio=0120&pf=05"));
    }

    void uploadSendsEmptyFieldsFirstThenFilesThenPassword()
    {
        // A reply of only CRLF counts as success, and UploadImages then returns an empty string.
        answer = [](const Req &) { return Resp{200, "\r\n", "text/plain"}; };
        const QString file = QStringLiteral(TAVIX_FIXTURES_DIR "/upload48.bin");
        QCOMPARE(dm->UploadImages(QStringLiteral("geo@studio.it"), QStringLiteral("H501"),
                                  QString(), QStringLiteral("0120"), QStringLiteral("05"),
                                  {QString(), QString(), file, QString()}),
                 QString());
        const QByteArray body = server->requests.value(0).body;
        QStringList names;
        // Field names are read from each Content-Disposition line: 6 skips name=" and chopped(2)
        // drops the closing quote and the '\r' left after splitting on '\n'.
        for (const QByteArray &part : body.split('\n')) {
            if (part.startsWith("Content-Disposition"))
                names << QString::fromLatin1(part.mid(part.indexOf("name=") + 6).chopped(2));
        }
        // Every field is sent even when empty, the four file parts included, and pwd comes last.
        QCOMPARE(names, (QStringList{"user", "comune", "sezione", "foglio", "pf", "file_planim",
                                     "file_altim", "file_infoaus", "file_emp", "pwd"}));
        // The password goes into the form body as typed, unlike the percent-encoded query strings.
        QVERIFY(body.contains("name=\"pwd\"\r\n\r\np&w d\r\n"));
    }

    void printedCardsGoOneRequestPerEntry_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("fails");
        QTest::newRow("accepted") << 200 << QByteArray("OK") << false;
        // A refusal is an answer: the report goes on with the next entry.
        QTest::newRow("refused") << 500 << QByteArray("Scheda sconosciuta") << false;
        // An error without answer fails, but only once every entry has been sent.
        QTest::newRow("error without answer") << 503 << QByteArray() << true;
    }
    void printedCardsGoOneRequestPerEntry()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, fails);
        answer = [status, body](const Req &) { return Resp{status, body, "text/plain"}; };
        bool failed = false;
        try {
            // Two entries separated by a comma; the second is quoted because it holds a space, and
            // it goes out without the quotes.
            dm->SendPrintedCards(QStringLiteral("05/0120/H501,\"07/0340/A 12\""));
        } catch (const Error &) {
            failed = true;
        }
        QCOMPARE(failed, fails);
        // Both entries are sent in every row, including the row that ends in an error.
        QCOMPARE(server->requests.size(), 2);
        QVERIFY(server->requests[0].body.contains("name=\"punto\"\r\n\r\n05/0120/H501\r\n"));
        QVERIFY(server->requests[0].body.contains("name=\"pwd\"\r\n\r\np&w d\r\n"));
        QVERIFY(server->requests[1].body.contains("\r\n\r\n07/0340/A 12\r\n"));
        // Each entry is posted to printedCardsPage with no query string after the page.
        QVERIFY(server->requests[1].target.endsWith(printedCardsPage().toUtf8()));
    }
};

QTEST_GUILESS_MAIN(TestQueryCatalogue)
#include "tst_querycatalogue.moc"
