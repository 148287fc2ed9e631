/*
 * Runs the same requests against two copies of one archive, one on SQLite and one on a PostgreSQL
 * cluster started for the run, and checks that both give the same answers. initTestCase starts the
 * cluster on a free loopback port and hands the connection target the script prints to m_postgres.
 * It then builds both stores with the same seed, fixture import and user creation steps before
 * serving them. sameAnswers compares raw responses byte for byte, and rowsCarryTheirComunesFacts
 * parses ROW attributes out of each store's answers. aLockHoldsOnEveryNode starts two extra nodes
 * on the PostgreSQL database, and cleanupTestCase stops the PostgreSQL node before stopping its
 * cluster.
 */
#include "TafServerProcess.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <httplib.h>

// The same archive on both stores, SQLite and PostgreSQL (a throwaway cluster on loopback): the
// demo archive (numbers, notes, measured distances, images) with the catalogue's fixture on top;
// every request of the client's catalogue answers the same bytes from both.
class TestStoresE2E : public QObject
{
    Q_OBJECT

    QTemporaryDir m_clusterParent;
    // Stays empty when initTestCase skips, so cleanupTestCase calls the stop script only once a
    // cluster folder was chosen.
    QString m_clusterDir;
    TafServerProcess m_sqlite;
    TafServerProcess m_postgres;

    // Port 0 lets the OS pick an unused loopback port. The probe closes when it leaves scope, so
    // the port is only likely, not guaranteed, to be free when the script binds it.
    static int freePort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

    static QString throwawayPostgres()
    {
        // The directory is a compile-time string literal joined to the script name by literal
        // concatenation.
        return QStringLiteral(TAVIX_SCRIPTS_DIR "/throwaway-postgres");
    }

    // The client's wire form: values percent-encoded as Windows-1252.
    static std::string address(const QString &page, const QList<QPair<QString, QString>> &pairs)
    {
        // Keys go out as Latin-1 without encoding; only values are percent-encoded. Characters
        // outside Latin-1 turn into '?'.
        QByteArray out = "/" + page.toLatin1();
        char separator = '?';
        for (const auto &[key, value] : pairs) {
            // toPercentEncoding keeps letters, digits and -._~ and escapes everything else. So
            // NomeComune='CASTRO' becomes NomeComune%3D%27CASTRO%27, FORLÌ sends Ì as the single
            // byte %CC, and an empty value still yields "filename=".
            out += separator + key.toLatin1() + '=' + value.toLatin1().toPercentEncoding();
            separator = '&';
        }
        return out.toStdString();
    }

    // `client`: the address a trusting node takes the request from (X-Forwarded-For).
    static QByteArray answer(TafServerProcess &server, const std::string &path,
                             const std::string &client = {})
    {
        // A fresh client for each request, aimed at the node's own port.
        httplib::Client http("127.0.0.1", server.port());
        http.set_read_timeout(30, 0);
        httplib::Headers headers;
        if (!client.empty())
            headers.emplace("X-Forwarded-For", client);
        const auto res = http.Get(path, headers);
        // A fixed marker instead of a failure, so a dead node shows up as a visible mismatch in
        // the comparison.
        if (!res)
            return "<nessuna risposta>";
        // Packs status, refusal header and body into one buffer, e.g. "200 \n<body>" when the
        // header is absent. Comparing whole buffers therefore also compares status and refusal
        // reason.
        return QByteArray::number(res->status) + ' ' +
               QByteArray::fromStdString(res->get_header_value("X-Tafserver-Rifiuto")) + '\n' +
               QByteArray::fromStdString(res->body);
    }

    // "Comune|Origine_CS|Provincia" of each row of an answer.
    static QStringList factsOfRows(const QByteArray &answer)
    {
        // Matches only self-closing ROW elements and captures the text between the tag name and
        // "/>".
        static const QRegularExpression rowPattern(QStringLiteral("<ROW(\\s[^>]*)/>"));
        const auto attribute = [](const QString &row, const char *name) {
            // The leading space keeps a name from matching as the tail of a longer attribute; a
            // missing attribute yields an empty capture.
            const QRegularExpression pattern(QStringLiteral(" %1=\"([^\"]*)\"").arg(name));
            return pattern.match(row).captured(1);
        };
        QStringList facts;
        for (const auto &match : rowPattern.globalMatch(QString::fromUtf8(answer))) {
            const QString row = match.captured(1);
            // E.g. Comune="M320D" with Provincia="BOLOGNA" gives "M320D|<origin>|BOLOGNA".
            facts << attribute(row, "Comune") + QLatin1Char('|') + attribute(row, "Origine_CS") +
                         QLatin1Char('|') + attribute(row, "Provincia");
        }
        return facts;
    }

    // Runs the command-line steps in order on the node's database and stops at the first non-zero
    // exit, logging that step's stderr. Only a fully built store is served.
    static bool seedAndServe(TafServerProcess &server)
    {
        const QString db = server.databasePath();
        const QList<QStringList> steps = {
            {"seed", "--db", db, "--root", server.rootPath()},
            {"import-taf", "--db", db, QStringLiteral(TAVIX_FIXTURES_DIR "/taf/fixture.taf")},
            {"add-user", "--db", db, QString::fromUtf8(TafServerProcess::kUser),
             QString::fromUtf8(TafServerProcess::kPassword)},
        };
        for (const QStringList &step : steps) {
            QByteArray errors;
            if (TafServerProcess::run(step, &errors) != 0) {
                qWarning("tafserver %s: %s", qPrintable(step.first()), errors.constData());
                return false;
            }
        }
        QString error;
        if (!server.serve(&error))
            qWarning("%s", qPrintable(error));
        // Success is judged by whether serve left a message in error.
        return error.isEmpty();
    }

private slots:
    void initTestCase()
    {
        // An absent or empty folder makes QSKIP in initTestCase skip every test function of this
        // class.
        if (QDir(QStringLiteral("/usr/lib/postgresql")).isEmpty())
            QSKIP("PostgreSQL non installato (scripts/deps): solo SQLite provato");
        // The cluster lives inside the temporary folder, so its files go when m_clusterParent is
        // destroyed.
        m_clusterDir = m_clusterParent.filePath(QStringLiteral("pg"));
        // Below /tmp/... the cluster's owner reaches its folder only through a traversable parent.
        QFile::setPermissions(m_clusterParent.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                  QFileDevice::ExeOwner | QFileDevice::ExeOther);
        QProcess start;
        // Arguments: subcommand, cluster folder, port.
        start.start(throwawayPostgres(),
                    {QStringLiteral("start"), m_clusterDir, QString::number(freePort())});
        // Creating a cluster can be slow, hence two minutes; on a non-zero exit the script's
        // stderr becomes the failure message.
        QVERIFY(start.waitForFinished(120000));
        QVERIFY2(start.exitCode() == 0, start.readAllStandardError().constData());
        // The script's whole stdout, trimmed, is taken as the database to use, so it must print
        // nothing else.
        m_postgres.useDatabase(QString::fromUtf8(start.readAllStandardOutput()).trimmed());
        // Both stores go through identical steps, so any difference in answers comes from the
        // store itself.
        QVERIFY(seedAndServe(m_sqlite));
        QVERIFY(seedAndServe(m_postgres));
    }

    void cleanupTestCase()
    {
        // The node is stopped before the cluster it depends on.
        m_postgres.stop();
        if (!m_clusterDir.isEmpty())
            QProcess::execute(throwawayPostgres(), {QStringLiteral("stop"), m_clusterDir});
    }

    void sameAnswers_data()
    {
        QTest::addColumn<QString>("page");
        // Flat list; sameAnswers pairs it up two by two.
        QTest::addColumn<QStringList>("pairs"); // key, value, key, value...
        const QString user = QString::fromUtf8(TafServerProcess::kUser);
        const QString pwd = QString::fromUtf8(TafServerProcess::kPassword);
        // Puts tipoquery and the valid credentials first, followed by the row's own pairs.
        const auto query = [&](const char *name, const char *tipoquery, QStringList more) {
            QTest::newRow(name) << QStringLiteral("query.php")
                                << QStringList{"tipoquery", tipoquery, "user", user, "pwd", pwd} +
                                       more;
        };
        // Sends an empty-valued parameter as well.
        query("comune", "Taf_Per_NComune", {"comune", "H501", "filename", ""});
        query("comune with sections", "Taf_Per_NComune", {"comune", "M320"});
        query("pf and sheet", "TAF_Per_PFFoglio", {"comune", "H501", "foglio", "0120", "pf", "02"});
        query("sheet interval", "TAF_Per_IntervalloFogli",
              {"comune", "H501", "dafoglio", "0010", "afoglio", "0200"});
        query("reliability", "TAF_Per_Int_Attendibilita",
              {"comune", "H501", "davalore", "5", "avalore", "9"});
        query("sheets list", "TAF_Per_Fogli_CComuni",
              {"lfogli", "A34A,0030", "lcomuni", "H501,M320A"});
        query("pf list", "TAF_Per_PF_Fogli_CComuni",
              {"lpf", "03,01", "lfogli", "0120,0120", "lcomuni", "H501,H501"});
        query("sheets of comune", "Fogli_PerNComune", {"comune", "H501"});
        query("pf of sheet", "PF_PerNComuneEFoglio", {"comune", "H501", "foglio", "0120"});
        query("reliabilities", "Attendibilita_PerNComune", {"comune", "H501"});
        query("distances", "Distanze_Misurate", {"comune", "H501"});
        query("distances of a pf", "Distanze_Misurate",
              {"comune", "H501", "foglio", "3020", "pf", "38"});
        query("comune with an apostrophe", "Taf_Per_NComune", {"comune", "A345"});
        query("sheets of a large comune", "Fogli_PerNComune", {"comune", "F839"});
        query("user check", "controlla_user", {"versione", "1.0"});
        query("update check", "controlla_aggiornamenti", {"versione", "99.0"});
        query("unknown comune", "Taf_Per_NComune", {"comune", "Z999"});
        // Refused requests still have to answer 200, since sameAnswers requires that from SQLite.
        QTest::newRow("wrong password")
            << QStringLiteral("query.php")
            << QStringList{"tipoquery", "Taf_Per_NComune", "user", user, "pwd",
                           "x",         "comune",          "H501"};
        // Same password with the user name uppercased.
        QTest::newRow("account in another case")
            << QStringLiteral("query.php")
            << QStringList{"tipoquery", "Fogli_PerNComune", "user", user.toUpper(), "pwd",
                           pwd,         "comune",           "H501"};
        // comuni.php rows carry no credentials.
        QTest::newRow("code by name")
            << QStringLiteral("comuni.php")
            << QStringList{"tipoquery", "codice_per_ncomune", "condizione", "NomeComune='CASTRO'"};
        QTest::newRow("name by code") << QStringLiteral("comuni.php")
                                      << QStringList{"tipoquery", "ncomune_per_codice",
                                                     "condizione", "CodiceFiscale='M320A'"};
        QTest::newRow("accented name")
            << QStringLiteral("comuni.php")
            << QStringList{"tipoquery", "codice_per_ncomune", "condizione", "NomeComune='FORLÌ'"};
    }

    void sameAnswers()
    {
        QFETCH(QString, page);
        QFETCH(QStringList, pairs);
        QList<QPair<QString, QString>> values;
        // An odd trailing key without a value is dropped.
        for (qsizetype i = 0; i + 1 < pairs.size(); i += 2)
            values.append({pairs[i], pairs[i + 1]});
        const std::string path = address(page, values);
        const QByteArray fromSqlite = answer(m_sqlite, path);
        // Requiring a 200 from SQLite stops the test from passing when both stores fail the same
        // way; the first 200 bytes explain the failure.
        QVERIFY2(fromSqlite.startsWith("200 "), fromSqlite.left(200).constData());
        QCOMPARE(answer(m_postgres, path), fromSqlite);
    }

    // Each row carries its own comune's province and its own sezione's origin, in a whole
    // comune of several sezioni and in a list that mixes comuni.
    void rowsCarryTheirComunesFacts()
    {
        const QString user = QString::fromUtf8(TafServerProcess::kUser);
        const QString pwd = QString::fromUtf8(TafServerProcess::kPassword);
        // Every check below runs unchanged on each store.
        for (TafServerProcess *store : {&m_sqlite, &m_postgres}) {
            const auto rows = [&](QList<QPair<QString, QString>> pairs) {
                // Credentials are appended after the caller's pairs.
                pairs += {{"user", user}, {"pwd", pwd}};
                return factsOfRows(answer(*store, address(QStringLiteral("query.php"), pairs)));
            };
            const QStringList sections =
                rows({{"tipoquery", "Taf_Per_NComune"}, {"comune", "M320"}});
            QVERIFY(sections.size() > 5);
            QVERIFY(sections.contains("M320D|VALSAMOGGIA SEZ. D MONTEVEGLIO (M320D)|BOLOGNA"));
            QVERIFY(sections.contains("M320E|VALSAMOGGIA SEZ. E SAVIGNO (M320E)|BOLOGNA"));
            // Asking for each sezione code alone must return the exact same facts, so a row's
            // province and origin cannot depend on the other rows in the answer.
            for (const QString &row : sections) {
                const QString code = row.section(QLatin1Char('|'), 0, 0);
                const QStringList alone =
                    rows({{"tipoquery", "Taf_Per_NComune"}, {"comune", code}});
                QVERIFY2(alone.contains(row), qPrintable(row));
            }
            const QStringList list = rows({{"tipoquery", "TAF_Per_PF_Fogli_CComuni"},
                                           {"lpf", "03;5"},
                                           {"lfogli", "0120;0030"},
                                           {"lcomuni", "H501;M320A"}});
            // One entry per list position gives exactly two rows, in list order: the Rome entry
            // first, the Bologna one second.
            QCOMPARE(list.size(), 2);
            QVERIFY2(list[0].startsWith("H501|") && list[0].endsWith("|ROMA"), qPrintable(list[0]));
            QVERIFY2(list[1].startsWith("M320A|") && list[1].endsWith("|BOLOGNA"),
                     qPrintable(list[1]));
        }
    }

    // Two nodes on one database: wrong passwords from one address through one node lock that
    // address out of the other, right password and all, while the account's owner elsewhere
    // still gets in. Last: the lock outlives the test function.
    void aLockHoldsOnEveryNode()
    {
        const QStringList bounds{"--login-window",  "600",      "--login-delay-ms", "0",
                                 "--trusted-proxy", "127.0.0.1"};
        TafServerProcess first;
        TafServerProcess second;
        // Both nodes point at the PostgreSQL database, so any lock one node records is visible to
        // the other.
        first.useDatabase(m_postgres.databasePath());
        second.useDatabase(m_postgres.databasePath());
        QString error;
        QVERIFY2(first.serve(&error, bounds), qPrintable(error));
        QVERIFY2(second.serve(&error, bounds), qPrintable(error));
        const QString user = QString::fromUtf8(TafServerProcess::kUser);
        const QString right = QString::fromUtf8(TafServerProcess::kPassword);
        const auto fogli = [&](TafServerProcess &node, const QString &pwd, const char *client) {
            return answer(node,
                          address(QStringLiteral("query.php"), {{"tipoquery", "Fogli_PerNComune"},
                                                                {"user", user},
                                                                {"pwd", pwd},
                                                                {"comune", "H501"}}),
                          client);
        };
        // The prefix a refusal starts with: status 200 followed by the refusal header value.
        const QByteArray refused = "200 credenziali non valide\n";
        // Checked first so that the later refusal can only come from the failed attempts below.
        QVERIFY(!fogli(second, right, "198.51.100.7").startsWith(refused));
        // Ten wrong passwords from one address, all sent through the first node.
        for (int i = 0; i < 10; ++i)
            QVERIFY(fogli(first, QStringLiteral("sbagliata"), "198.51.100.7").startsWith(refused));
        // The right password from the same address, now through the other node, is refused.
        QVERIFY(fogli(second, right, "198.51.100.7").startsWith(refused));
        // Another address with the same account is not refused.
        QVERIFY(!fogli(second, right, "203.0.113.9").startsWith(refused));
    }
};

// Generates a main running this class with a QCoreApplication; the .moc include is needed because
// the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestStoresE2E)
#include "tst_stores_e2e.moc"
