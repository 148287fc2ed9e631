// The service's registration page end to end: a tafserver on loopback, the form posted the way a
// browser posts it (UTF-8, urlencoded), and the new account checked through the client's own
// login query.

#include "TafServerProcess.h"

#include "core/service/DMTAFQueryPhp.h"
#include "core/service/ServiceConstants.h"

#include <QTemporaryDir>
#include <QTest>

#include <httplib.h>
#include <sqlite3.h>

#include <memory>

using namespace tavix;

namespace {

// Carries the four fields of the registration form; urlencoded sends passwordAgain as password2
// and name as nome, the names formIsServed looks for in the page.
struct Form
{
    QString email;
    QString password;
    QString passwordAgain;
    QString name;
};

// As a browser sends it: UTF-8, percent-encoded, blanks as '+'.
std::string urlencoded(const Form &form)
{
    // The fields go in a fixed order: email, password, password2, nome.
    const std::pair<const char *, QString> fields[] = {{"email", form.email},
                                                       {"password", form.password},
                                                       {"password2", form.passwordAgain},
                                                       {"nome", form.name}};
    QByteArray body;
    for (const auto &[name, value] : fields) {
        // A '&' goes before every field except the first.
        if (!body.isEmpty())
            body += '&';
        // toPercentEncoding(" ") leaves blanks unescaped so they can become '+', while a literal
        // '+' is still escaped as %2B; "Zq9 x7" is sent as Zq9+x7, and a euro sign as its three
        // UTF-8 bytes %E2%82%AC.
        body += QByteArray(name) + '=' + value.toUtf8().toPercentEncoding(" ").replace(' ', '+');
    }
    return body.toStdString();
}

// toHtmlEscaped covers <, >, & and the double quote but not the apostrophe, so the apostrophe is
// turned into &#39; as well. The expected page fragments are built this way, so "a'b" becomes
// a&#39;b, as in the empty e-mail message.
QString htmlEscaped(QString text)
{
    return text.toHtmlEscaped().replace(QLatin1Char('\''), QLatin1String("&#39;"));
}

// Every account as one text, to see that a refused form changes nothing.
QString accounts(const QString &database)
{
    // Each row adds its four columns with a '|' after each, so a row (e, h, 1, n) reads
    // "e|h|1|n|". Rows follow email order, and the text is empty when the file cannot be opened.
    sqlite3 *db = nullptr;
    QString out;
    if (sqlite3_open_v2(database.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt *q = nullptr;
        sqlite3_prepare_v2(db, "SELECT email, hash, attivo, nome FROM utenti ORDER BY email", -1,
                           &q, nullptr);
        // q is null when the statement cannot be prepared, and then the loop adds nothing.
        while (q && sqlite3_step(q) == SQLITE_ROW)
            for (int c = 0; c < 4; ++c)
                out +=
                    QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(q, c))) +
                    QLatin1Char('|');
        sqlite3_finalize(q);
    }
    sqlite3_close(db);
    return out;
}

QString nameOf(const QString &database, const QString &email)
{
    sqlite3 *db = nullptr;
    QString out = QStringLiteral("<none>");
    sqlite3_open_v2(database.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *q = nullptr;
    sqlite3_prepare_v2(db, "SELECT nome FROM utenti WHERE email = ?1", -1, &q, nullptr);
    const QByteArray key = email.toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy of the bytes before the statement runs.
    sqlite3_bind_text(q, 1, key.constData(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (q && sqlite3_step(q) == SQLITE_ROW)
        out = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(q, 0)));
    sqlite3_finalize(q);
    sqlite3_close(db);
    return out;
}

} // namespace

// Lets QTest carry a Form through QVariant in a data column, as refusals_data and QFETCH need.
Q_DECLARE_METATYPE(Form)

class TestRegistration : public QObject
{
    Q_OBJECT

    TafServerProcess m_server;
    // Created in initTestCase, once the server's port is known.
    std::unique_ptr<httplib::Client> m_http;

    std::pair<int, QString> post(const std::string &body,
                                 const char *type = "application/x-www-form-urlencoded")
    {
        // Every post goes to registrazione.php. With no response (refused connection or timeout)
        // the pair is -1 and an empty page, which fails any status comparison.
        const auto res = m_http->Post("/registrazione.php", body, type);
        return res ? std::pair{res->status, QString::fromStdString(res->body)}
                   : std::pair{-1, QString()};
    }

    // The program's login check, by the program's own query.
    QString login(const QString &user, const QString &password)
    {
        // A fresh data object is made for each call; it reaches the loopback server through the
        // base override set in initTestCase.
        TDM_Data dm;
        return dm.QueryUserCheck(user, password, QStringLiteral("1.0.0"));
    }

private slots:
    void initTestCase()
    {
        QString error;
        // error carries the reason the server did not start into the failure message.
        QVERIFY2(m_server.start(&error), qPrintable(error));
        // Points the client's own queries, as used by login(), at the loopback server.
        setServiceBaseOverride(m_server.baseUrl());
        m_http = std::make_unique<httplib::Client>("127.0.0.1", m_server.port());
        // httplib's timeouts are in seconds, 5 to connect and 10 to read, so a stalled server
        // fails a test instead of hanging it.
        m_http->set_connection_timeout(5);
        m_http->set_read_timeout(10);
    }

    void formIsServed()
    {
        const auto res = m_http->Get("/registrazione.php");
        QVERIFY(res);
        QCOMPARE(res->status, 200);
        // starts_with lets a charset parameter follow the type.
        QVERIFY(res->get_header_value("Content-Type").starts_with("text/html"));
        const QString page = QString::fromStdString(res->body);
        // The form's field names must match the ones urlencoded sends.
        for (const char *field : {"name=\"email\"", "name=\"password\"", "name=\"password2\"",
                                  "name=\"nome\"", "method=\"post\""})
            QVERIFY2(page.contains(QLatin1String(field)), field);
        QVERIFY(page.contains(QStringLiteral("Nome e cognome del tecnico")));
        QVERIFY(!page.contains(QLatin1String("<script")));
    }

    void registeredUserLogsIn()
    {
        const QString email = QStringLiteral("anna.bianchi@studio-tecnico.it");
        const QString password = QStringLiteral("Però€-9!"); // the euro sign only in Windows-1252
        const QString name = QStringLiteral("Anna <script>alert(1)</script> Bianchi");
        // The account must not exist yet, or the later OK could come from an earlier registration.
        QCOMPARE(login(email, password).left(2), QStringLiteral("KO"));

        // The same password goes in both fields, so only the e-mail and name checks apply.
        const auto [status, page] = post(urlencoded({email, password, password, name}));
        QCOMPARE(status, 200);
        QVERIFY2(page.contains(QStringLiteral("Registrazione completata")), qPrintable(page));
        // The name is shown back escaped and never as raw markup.
        QVERIFY(page.contains(htmlEscaped(name)));
        QVERIFY(!page.contains(QLatin1String("<script")));
        // The password must never be echoed.
        QVERIFY(!page.contains(password));
        // The database keeps the name exactly as typed, markup included.
        QCOMPARE(nameOf(m_server.databasePath(), email), name);

        // The client's own login query now succeeds, and its reply ends with the e-mail.
        QCOMPARE(login(email, password), QStringLiteral("OK Benvenuto ") + email);
    }

    void refusals_data()
    {
        QTest::addColumn<Form>("form");
        QTest::addColumn<QString>("message");
        const QString mail = QStringLiteral("nuovo@example.it");
        const QString pwd = QStringLiteral("Zq9!x7w2");
        const QString name = QStringLiteral("Mario Rossi");
        // badMail is shared by the three rows with a malformed e-mail.
        const QString badMail = QStringLiteral("indirizzo e-mail non è valido");
        const QString untypable = QStringLiteral("La password non può contenere spazi");

        QTest::newRow("e-mail without @")
            << Form{QStringLiteral("nuovo.example.it"), pwd, pwd, name} << badMail;
        QTest::newRow("e-mail without domain")
            << Form{QStringLiteral("nuovo@example"), pwd, pwd, name} << badMail;
        QTest::newRow("e-mail with a blank")
            << Form{QStringLiteral("nu ovo@example.it"), pwd, pwd, name} << badMail;
        // Blanks alone count as no e-mail; refusals compares the form trimmed.
        QTest::newRow("e-mail empty") << Form{QStringLiteral("  "), pwd, pwd, name}
                                      << QStringLiteral("Indicare l&#39;indirizzo e-mail");
        // Seven characters, one under the eight the message asks for.
        QTest::newRow("password short")
            << Form{mail, QStringLiteral("Zq9!x7w"), QStringLiteral("Zq9!x7w"), name}
            << QStringLiteral("La password deve avere almeno 8 caratteri");
        // These four rows are also under eight characters, yet the test requires only the
        // character message to appear.
        QTest::newRow("password blank")
            << Form{mail, QStringLiteral("Zq9 x7"), QStringLiteral("Zq9 x7"), name} << untypable;
        QTest::newRow("password quote")
            << Form{mail, QStringLiteral("Zq9\"x7"), QStringLiteral("Zq9\"x7"), name} << untypable;
        QTest::newRow("password apostrophe")
            << Form{mail, QStringLiteral("Zq9'x7"), QStringLiteral("Zq9'x7"), name} << untypable;
        QTest::newRow("password backslash")
            << Form{mail, QStringLiteral("Zq9\\x7"), QStringLiteral("Zq9\\x7"), name} << untypable;
        // ж has no Windows-1252 code, unlike the euro sign accepted in registeredUserLogsIn.
        QTest::newRow("password unsendable")
            << Form{mail, QStringLiteral("Zq9ж7"), QStringLiteral("Zq9ж7"), name}
            << QStringLiteral("La password contiene caratteri non ammessi");
        // The markup name here checks that the echoed name is escaped even when the passwords are
        // refused.
        QTest::newRow("passwords differ")
            << Form{mail, pwd, QStringLiteral("Zq9!x7w3"), QStringLiteral("<script>x</script>")}
            << QStringLiteral("Le due password non coincidono");
        QTest::newRow("name empty") << Form{mail, pwd, pwd, QStringLiteral(" ")}
                                    << QStringLiteral("Indicare nome e cognome del tecnico");
        // The preloaded account's e-mail in capitals must still be found, so the duplicate check
        // ignores case.
        QTest::newRow("already registered")
            << Form{QString::fromUtf8(TafServerProcess::kUser).toUpper(), pwd, pwd, name}
            << QStringLiteral("Questo indirizzo e-mail è già registrato");
    }

    void refusals()
    {
        QFETCH(Form, form);
        QFETCH(QString, message);
        const QString before = accounts(m_server.databasePath());
        // The server's preloaded account is always in the database, so an empty text would mean
        // the read failed and the final comparison would prove nothing.
        QVERIFY(!before.isEmpty());

        const auto [status, page] = post(urlencoded(form));
        QCOMPARE(status, 200);
        QVERIFY2(page.contains(message), qPrintable(page));
        QVERIFY(page.contains(QStringLiteral("La registrazione non è stata eseguita")));
        // The refused form is filled in again with the trimmed, escaped e-mail and name; for the
        // empty-name row that is value="".
        QVERIFY(
            page.contains(QStringLiteral("value=\"%1\"").arg(htmlEscaped(form.email.trimmed()))));
        QVERIFY(
            page.contains(QStringLiteral("value=\"%1\"").arg(htmlEscaped(form.name.trimmed()))));
        QVERIFY(!page.contains(QLatin1String("<script")));
        // Neither password may come back in the page.
        QVERIFY(!page.contains(htmlEscaped(form.password)));
        QVERIFY(!page.contains(htmlEscaped(form.passwordAgain)));
        // Comparing every row shows that the refusal wrote nothing.
        QCOMPARE(accounts(m_server.databasePath()), before);
    }

    void malformedRequests_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<int>("status");
        const QByteArray form = "application/x-www-form-urlencoded";
        // The body's password has four characters, which the short-password row shows is refused
        // with a 200 page, so the 400 and 413 statuses below tell these requests apart from
        // ordinary refusals.
        const QByteArray valid = "email=x%40example.it&password=abcd&password2=abcd&nome=X";
        QTest::newRow("not a form")
            << valid << QByteArray("multipart/form-data; boundary=b") << 400;
        // %G1 is not a hex escape.
        QTest::newRow("broken escape") << valid + "%G1" << form << 400;
        // %E0 starts a UTF-8 sequence that never ends.
        QTest::newRow("not UTF-8") << valid + "%E0" << form << 400;
        QTest::newRow("repeated field") << valid + "&email=y%40example.it" << form << 400;
        // 9000 extra bytes make the body far longer than the valid one, and this case must give
        // 413 rather than 400.
        QTest::newRow("oversized") << valid + QByteArray(9000, 'a') << form << 413;
    }

    void malformedRequests()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, type);
        QFETCH(int, status);
        // Each request must leave the accounts as they were.
        const QString before = accounts(m_server.databasePath());
        QCOMPARE(post(body.toStdString(), type.constData()).first, status);
        QCOMPARE(accounts(m_server.databasePath()), before);
    }

    // A database from before the technician's name was kept still opens, keeps its accounts
    // and gains the column.
    void olderDatabaseGainsNameColumn()
    {
        // The directory and the database in it are removed when the test ends.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("vecchio.db"));
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        // The table has no nome column and holds one account.
        QCOMPARE(sqlite3_exec(db,
                              "CREATE TABLE utenti (email TEXT PRIMARY KEY COLLATE NOCASE, hash "
                              "TEXT NOT NULL, attivo INTEGER NOT NULL DEFAULT 1, creato TEXT NOT "
                              "NULL); INSERT INTO utenti VALUES ('vecchio@example.it', 'h', 1, "
                              "'2020-01-01T00:00:00Z');",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        // Closed before the add-user command opens the same file.
        sqlite3_close(db);

        QByteArray errors;
        // The command must exit with 0 on the older file.
        QCOMPARE(TafServerProcess::run({QStringLiteral("add-user"), QStringLiteral("--db"), path,
                                        QStringLiteral("nuovo@example.it"), QStringLiteral("abcd")},
                                       &errors),
                 0);
        QCOMPARE(nameOf(path, QStringLiteral("vecchio@example.it")), QString());
        QCOMPARE(nameOf(path, QStringLiteral("nuovo@example.it")), QString());
        // accounts orders by email, so the new account comes first and its text proves it was
        // stored.
        QVERIFY(accounts(path).startsWith(QLatin1String("nuovo@example.it|")));
    }

    void cleanupTestCase()
    {
        setServiceBaseOverride(QString());
        // The test fails unless stop() returns 0.
        QCOMPARE(m_server.stop(), 0);
    }
};

QTEST_GUILESS_MAIN(TestRegistration)
#include "tst_registration.moc"
