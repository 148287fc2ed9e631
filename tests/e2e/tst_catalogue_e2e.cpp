/*
 * Checks the data module against a real archive service process on loopback. The service base is
 * overridden once for the whole test case. Every test gets a fresh TDM_Data logged in with the
 * fixture account, so the wrong password set in aRefusedUserGetsNoRows does not reach later tests.
 * Lookups, selections and lists are compared with known fixture rows, and the command-line tool is
 * run as a child process against the same server. serviceDownShowsTheBoxOnce stops the server, so
 * it must stay the last slot, since QTest runs slots in declaration order.
 */
#include "PacketColumn.h"
#include "RecordingNotifier.h"
#include "TafServerProcess.h"

#include "core/service/DMTAFQueryPhp.h"
#include "core/service/Error.h"
#include "core/service/ServiceConstants.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace tavix;

// The data module against a real archive service on loopback, with the fixture archive.
class TestCatalogueE2E : public QObject
{
    Q_OBJECT

    TafServerProcess server;
    // Recreated in init before every test.
    std::unique_ptr<TDM_Data> dm;

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        // Set before any TDM_Data exists, since init makes the first one after this.
        setServiceBaseOverride(server.baseUrl());
    }

    void init()
    {
        dm = std::make_unique<TDM_Data>();
        dm->session().setAccount(QString::fromUtf8(TafServerProcess::kUser),
                                 QString::fromUtf8(TafServerProcess::kPassword));
    }

    void lookups()
    {
        const auto roma = dm->QueryComuneCodeAndRegion(QStringLiteral("ROMA"));
        QCOMPARE(roma.code, QStringLiteral("H501"));
        QCOMPARE(roma.region, QStringLiteral("LAZIO"));
        QCOMPARE(dm->QueryComuneName(QStringLiteral("M320A")),
                 QStringLiteral("VALSAMOGGIA SEZ. A BAZZANO"));
        QCOMPARE(dm->QueryComuneProvince(QStringLiteral("H501")), QStringLiteral("ROMA"));
        // An unknown name gives an empty code, not an error.
        QCOMPARE(dm->QueryComuneCode(QStringLiteral("NON ESISTE")), QString());
        // Comuni of one name in two provinces: each line of the lists finds its own.
        QCOMPARE(dm->QueryComuneCode(QStringLiteral("CASTRO (LECCE)")), QStringLiteral("M261"));
        QCOMPARE(dm->QueryComuneCode(QStringLiteral("CASTRO (BERGAMO)")), QStringLiteral("C337"));
    }

    void selections()
    {
        const QString roma = QStringLiteral("ROMA");
        // The ROMA fixture holds four points, PF 01, 02, 03 and 07. The selections below are
        // checked against them.
        QCOMPARE(packetColumn(dm->QueryTafByComune(roma), "PF"),
                 (QStringList{"01", "02", "03", "07"}));
        QCOMPARE(
            packetColumn(dm->QueryTafByPFFoglio(roma, QStringLiteral("02"), QStringLiteral("0120")),
                         "PF"),
            QStringList{"02"});
        // Only the three points on foglio 0120 fall between 0010 and 0200.
        QCOMPARE(packetColumn(dm->QueryTafByFogliInterval(roma, QStringLiteral("0010"),
                                                          QStringLiteral("0200")),
                              "Foglio"),
                 (QStringList{"0120", "0120", "0120"}));
        // Reliability from 5 to 9 leaves out PF 01.
        QCOMPARE(packetColumn(dm->QueryTafByReliabilityInterval(roma, QStringLiteral("5"),
                                                                QStringLiteral("9")),
                              "PF"),
                 (QStringList{"02", "03", "07"}));
        // Items are foglio/comune pairs separated by commas. One row comes back per pair, each
        // from its own comune.
        QCOMPARE(
            packetColumn(dm->QueryTafByFogliList(QStringLiteral("A34A/H501,0030/M320A")), "Comune"),
            (QStringList{"H501", "M320A"}));
        // PF list items are pf/foglio/comune triples.
        QCOMPARE(packetColumn(dm->QueryTafByPFList(QStringLiteral("03/0120/H501")), "PF"),
                 QStringList{"03"});
    }

    void everyTafFieldArrives()
    {
        ResultTable t = dm->QueryTafByComune(QStringLiteral("ROMA")).takeRows();
        // Every expected field is looked up by name. The count of 24 matches the number of names
        // listed.
        for (const char *f : {"Comune",
                              "Sezione",
                              "Foglio",
                              "PF",
                              "Particella",
                              "XCassini",
                              "YCassini",
                              "NordGauss",
                              "EstGauss",
                              "Quota",
                              "Immagini",
                              "Attendibilita_P",
                              "Attendibilita_A",
                              "Rif_Planim",
                              "Rif_Altim",
                              "Annotazioni",
                              "Origine_CS",
                              "Fuso",
                              "FG_ORIG",
                              "PF_ORIG",
                              "ULTIMA_VARIAZIONE",
                              "CAUSALE",
                              "XqYq",
                              "Provincia"})
            t.fieldByName(QLatin1String(f));
        // clang-format on
        QCOMPARE(t.fieldCount(), 24);
        // A negative coordinate arrives as the same decimal text. XqYq arrives as null, not as an
        // empty string.
        QCOMPARE(t.textAt(0, t.fieldByName(QStringLiteral("XCassini"))), QStringLiteral("-2210.5"));
        QVERIFY(t.isNullAt(0, t.fieldByName(QStringLiteral("XqYq"))));
    }

    void lists()
    {
        // Lists come back as one comma-separated string.
        QCOMPARE(dm->QueryPFOfComuneFoglio(QStringLiteral("ROMA"), QStringLiteral("0120")),
                 QStringLiteral("01,02,03"));
        QVERIFY(dm->QueryFogliOfComune(QStringLiteral("ROMA"))
                    .split(QLatin1Char(','))
                    .contains(u"A34A"_qs));
        QVERIFY(!dm->QueryReliabilitiesOfComune(QStringLiteral("ROMA")).isEmpty());
        QVERIFY(!dm->QueryTafUpdateDate().isEmpty());
    }

    void accountChecks()
    {
        // The account check answer starts with OK for the right password and with KO for a wrong
        // one.
        QVERIFY(dm->QueryUserCheck(dm->session().user(), dm->session().password(),
                                   QStringLiteral("1.0"))
                    .startsWith(QLatin1String("OK")));
        QVERIFY(dm->QueryUserCheck(dm->session().user(), QStringLiteral("sbagliata"),
                                   QStringLiteral("1.0"))
                    .startsWith(QLatin1String("KO")));
        // A client reporting version 99.0 is offered no update, so the address is empty.
        QCOMPARE(dm->QueryUpdateCheck(dm->session().user(), dm->session().password(),
                                      QStringLiteral("99.0"))
                     .address,
                 QString());
    }

    // A refused account yields an empty selection rather than rows.
    void aRefusedUserGetsNoRows()
    {
        dm->session().setAccount(dm->session().user(), QStringLiteral("sbagliata"));
        QCOMPARE(packetColumn(dm->QueryTafByComune(QStringLiteral("ROMA")), "PF"), QStringList());
    }

    // The upload fills only the third of four image slots. An empty answer is success. The
    // download reports a local file in the same slot, and it must load as an image.
    void uploadThenDownload()
    {
        QTemporaryDir dir;
        const QString png = dir.filePath(QStringLiteral("schizzo.png"));
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::white);
        QVERIFY(image.save(png));
        const QString answer = dm->UploadImages(
            dm->session().user(), QStringLiteral("H501"), QString(), QStringLiteral("0120"),
            QStringLiteral("03"), {QString(), QString(), png, QString()});
        QCOMPARE(answer, QString());

        const auto got = dm->DownloadImages(QStringLiteral("H501"), QString(),
                                            QStringLiteral("0120"), QStringLiteral("03"));
        QCOMPARE(got.status, QStringLiteral("OK"));
        QVERIFY(!got.localNames[2].isEmpty());
        QVERIFY(!QImage(got.localNames[2]).isNull());

        // Foglio 0999 is not in the archive, so the upload is refused with a non-empty message.
        const QString refused = dm->UploadImages(
            dm->session().user(), QStringLiteral("H501"), QString(), QStringLiteral("0999"),
            QStringLiteral("01"), {png, QString(), QString(), QString()});
        QVERIFY(!refused.isEmpty());
    }

    // There is no result to compare; the call only has to complete.
    void printedCardsReport() { dm->SendPrintedCards(QStringLiteral("01/0120/H501,02/0120/H501")); }

    // out and err are substrings the child's stdout and stderr must contain. The expected exit
    // code is 2 for rejected arguments and 1 for a query that fails against the service.
    void commandLineQueries_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        const QStringList user{"--user", QString::fromUtf8(TafServerProcess::kUser), "--password",
                               QString::fromUtf8(TafServerProcess::kPassword)};
        QTest::newRow("csv") << user + QStringList{"QueryTafByPFFoglio", "ROMA", "02", "0120",
                                                   "--format",           "csv"}
                             << 0 << "H501;;0120;02;"
                             << "";
        QTest::newRow("gpx") << user + QStringList{"QueryTafByPFFoglio", "ROMA", "02", "0120",
                                                   "--format",           "gpx"}
                             << 0 << "<name>PF 02 fg 0120</name>"
                             << "";
        QTest::newRow("unknown format")
            << user + QStringList{"QueryTafByComune", "ROMA", "--format", "shp"} << 2 << ""
            << "formato sconosciuto";
        QTest::newRow("list") << user + QStringList{"QueryPFOfComuneFoglio", "ROMA", "0120"} << 0
                              << "01\n02\n03\n"
                              << "";
        QTest::newRow("zone") << user + QStringList{"QueryTafByComune", "ROMA",
                                                    "--zone",           "4640970.125,2311196.5,350",
                                                    "--format",         "csv"}
                              << 0 << ";328,031;"
                              << "";
        QTest::newRow("zone not three numbers")
            << user + QStringList{"QueryTafByComune", "ROMA", "--zone", "1,2"} << 2 << ""
            << "--zone vuole NORD,EST,RAGGIO";
        // With no account arguments, the unknown operation is still rejected.
        QTest::newRow("unknown operation") << QStringList{"QueryNulla"} << 2 << ""
                                           << "operazione sconosciuta";
        QTest::newRow("missing argument") << user + QStringList{"QueryTafByComune"} << 2 << ""
                                          << "vuole 1 argomenti";
        // Port 1 on loopback is given as the service base. With it the test expects the query to
        // fail with exit code 1.
        QTest::newRow("service down")
            << QStringList{"--service-base", "http://127.0.0.1:1/", "QueryComuneName", "H501"} << 1
            << ""
            << "Interrogazione fallita";
        QTest::newRow("service down, comune by name")
            << QStringList{"--service-base", "http://127.0.0.1:1/", "QueryTafByComune", "ROMA"} << 1
            << ""
            << "Interrogazione fallita";
    }
    void commandLineQueries()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QProcess cli;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TAVIX_SERVICE_BASE"), server.baseUrl());
        cli.setProcessEnvironment(env);
        // When --service-base leads, the option and its value stay before the query subcommand.
        // Otherwise query comes first. The environment variable points every other row at the
        // running server.
        const QStringList base = arguments.startsWith(u"--service-base"_qs)
                                     ? arguments.mid(0, 2) + QStringList{"query"} + arguments.mid(2)
                                     : QStringList{"query"} + arguments;
        cli.start(QStringLiteral(TAVIX_CLI), base);
        // A child still running after 30 seconds fails the row.
        QVERIFY(cli.waitForFinished(30000));
        QCOMPARE(cli.exitCode(), exitCode);
        QVERIFY2(QString::fromUtf8(cli.readAllStandardOutput()).contains(out), qPrintable(out));
        const QString errors = QString::fromUtf8(cli.readAllStandardError());
        QVERIFY2(errors.contains(err), qPrintable(errors));
        if (exitCode == 1) // a failed query is told once, without what failed in its wake
            QCOMPARE(errors.trimmed(), err);
    }

    // Stops the server for the rest of the test case. The notifier must record exactly one error
    // box for the failed query, the outcome must carry the error, and its rows must be inactive.
    void serviceDownShowsTheBoxOnce()
    {
        RecordingNotifier rec;
        server.stop();
        const QueryOutcome failed = dm->QueryTafByComune(QStringLiteral("ROMA"));
        QVERIFY(failed.error);
        QCOMPARE(rec.messages, QStringList{QStringLiteral("Errore|Interrogazione fallita")});
        QVERIFY(!failed.rows.isActive());
    }
};

QTEST_GUILESS_MAIN(TestCatalogueE2E)
#include "tst_catalogue_e2e.moc"
