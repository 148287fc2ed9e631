// The data module against the archive service over HTTPS, with a certificate from an authority
// made for the test: refused until the client is told to trust that authority, then the usual
// catalogue works.
#include "PacketColumn.h"
#include "RecordingNotifier.h"
#include "TafServerProcess.h"

#include "core/service/DMTAFQueryPhp.h"
#include "core/service/Error.h"
#include "core/service/HttpTransport.h"
#include "core/service/ServiceConstants.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace tavix;

// Each test gets a fresh TDM_Data with the fixture account. unknownAuthorityIsRefused is declared,
// and so run, before any test calls trustCertificateFile.
class TestCatalogueTls : public QObject
{
    Q_OBJECT

    QTemporaryDir m_keys;
    TafServerProcess m_server;
    std::unique_ptr<TDM_Data> m_dm;

    QString key(const char *name) const { return m_keys.filePath(QString::fromLatin1(name)); }

    // Runs openssl with a 30-second limit. It succeeds only on a normal exit with code 0.
    // Otherwise error receives the subcommand and openssl's stderr.
    static bool openssl(const QStringList &arguments, QString *error)
    {
        QProcess p;
        p.start(QStringLiteral("openssl"), arguments);
        if (p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            return true;
        *error = QStringLiteral("openssl %1: %2")
                     .arg(arguments.first(), QString::fromLocal8Bit(p.readAllStandardError()));
        return false;
    }

private slots:
    void initTestCase()
    {
        QString error;
        // Both the authority and the server use P-256 EC keys.
        const QString curve = QStringLiteral("ec_paramgen_curve:prime256v1");
        QFile extensions(key("server.ext"));
        QVERIFY(extensions.open(QIODevice::WriteOnly));
        extensions.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                         "extendedKeyUsage=serverAuth\n");
        extensions.close();
        // A self-signed authority, valid for two days, marked critical CA:TRUE and allowed to sign
        // certificates and revocation lists.
        QVERIFY2(
            openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", curve, "-nodes", "-keyout",
                     key("ca.key"), "-out", key("ca.pem"), "-days", "2", "-subj",
                     "/CN=Autorita di prova Tavix", "-addext", "basicConstraints=critical,CA:TRUE",
                     "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
                    &error),
            qPrintable(error));
        // The server's own key and signing request for 127.0.0.1.
        QVERIFY2(openssl({"req", "-newkey", "ec", "-pkeyopt", curve, "-nodes", "-keyout",
                          key("server.key"), "-out", key("server.csr"), "-subj", "/CN=127.0.0.1"},
                         &error),
                 qPrintable(error));
        // The authority signs the request and adds the extensions from server.ext. -CAcreateserial
        // writes the serial file next to the keys.
        QVERIFY2(openssl({"x509", "-req", "-in", key("server.csr"), "-CA", key("ca.pem"), "-CAkey",
                          key("ca.key"), "-CAcreateserial", "-out", key("server.pem"), "-days", "2",
                          "-extfile", key("server.ext")},
                         &error),
                 qPrintable(error));
        // The server takes the signed certificate and its key. The next check requires its base
        // URL to be https.
        QVERIFY2(m_server.start(&error, {QStringLiteral("--tls-cert"), key("server.pem"),
                                         QStringLiteral("--tls-key"), key("server.key")}),
                 qPrintable(error));
        QVERIFY(m_server.baseUrl().startsWith(QLatin1String("https://")));
        setServiceBaseOverride(m_server.baseUrl());
    }

    void init()
    {
        m_dm = std::make_unique<TDM_Data>();
        m_dm->session().setAccount(QString::fromUtf8(TafServerProcess::kUser),
                                   QString::fromUtf8(TafServerProcess::kPassword));
    }

    // Before the authority is trusted the certificate is refused like any unknown one.
    void unknownAuthorityIsRefused()
    {
        RecordingNotifier rec;
        QVERIFY_THROWS_EXCEPTION(Error, m_dm->QueryComuneCode(QStringLiteral("ROMA")));
        QCOMPARE(rec.messages, QStringList{QStringLiteral("Errore|Interrogazione fallita")});
    }

    void catalogueOverTls()
    {
        // server.ext holds no certificate, so trusting it fails. ca.pem then succeeds.
        QVERIFY(!HttpTransport::trustCertificateFile(key("server.ext"))); // no certificate in it
        QVERIFY(HttpTransport::trustCertificateFile(key("ca.pem")));
        QCOMPARE(m_dm->QueryComuneCode(QStringLiteral("ROMA")), QStringLiteral("H501"));
        QCOMPARE(packetColumn(m_dm->QueryTafByComune(QStringLiteral("ROMA")), "PF"),
                 (QStringList{"01", "02", "03", "07"}));
        QVERIFY(m_dm->QueryUserCheck(m_dm->session().user(), m_dm->session().password(),
                                     QStringLiteral("1.0"))
                    .startsWith(QLatin1String("OK")));

        QTemporaryDir dir;
        const QString png = dir.filePath(QStringLiteral("monografia.png"));
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::gray);
        QVERIFY(image.save(png));
        // Uploads into the first slot for PF 02 and reads it back over the same TLS connection.
        QCOMPARE(m_dm->UploadImages(m_dm->session().user(), QStringLiteral("H501"), QString(),
                                    QStringLiteral("0120"), QStringLiteral("02"),
                                    {png, QString(), QString(), QString()}),
                 QString());
        const auto got = m_dm->DownloadImages(QStringLiteral("H501"), QString(),
                                              QStringLiteral("0120"), QStringLiteral("02"));
        QCOMPARE(got.status, QStringLiteral("OK"));
        QVERIFY(!QImage(got.localNames[0]).isNull());
    }

    // The installer of a newer release is offered at an address this service answers: over
    // TLS, not plain HTTP on the same port.
    void updateIsOfferedOverTls()
    {
        // Trusts the authority here too, rather than depending on catalogueOverTls having run
        // first.
        QVERIFY(HttpTransport::trustCertificateFile(key("ca.pem")));
        // The installer file goes under the server root's aggiornamenti folder. add-release then
        // registers version 2.0 with that file name in the server's database, and must exit with
        // 0.
        QVERIFY(QDir().mkpath(m_server.rootPath() + QStringLiteral("/aggiornamenti")));
        QFile installer(m_server.rootPath() + QStringLiteral("/aggiornamenti/TavixSetup-2.0.exe"));
        QVERIFY(installer.open(QIODevice::WriteOnly));
        installer.write("MZ installer");
        installer.close();
        QByteArray errors;
        QCOMPARE(TafServerProcess::run({QStringLiteral("add-release"), QStringLiteral("--db"),
                                        m_server.databasePath(), QStringLiteral("2.0"),
                                        QStringLiteral("TavixSetup-2.0.exe"),
                                        QStringLiteral("--root"), m_server.rootPath()},
                                       &errors),
                 0);
        // A client at 1.0 is offered the 2.0 release. Its address must be the https base URL
        // joined with the installer's path.
        const auto update = m_dm->QueryUpdateCheck(
            m_dm->session().user(), m_dm->session().password(), QStringLiteral("1.0"));
        QCOMPARE(update.address,
                 m_server.baseUrl() + QStringLiteral("aggiornamenti/TavixSetup-2.0.exe"));
        QTemporaryDir dir;
        const QString saved = dir.filePath(update.fileName);
        // Downloads the installer over TLS and compares its bytes with what was written.
        QVERIFY(m_dm->session().Download(update.address, saved));
        QFile got(saved);
        QVERIFY(got.open(QIODevice::ReadOnly));
        QCOMPARE(got.readAll(), QByteArray("MZ installer"));
    }
};

QTEST_GUILESS_MAIN(TestCatalogueTls)
#include "tst_catalogue_tls_e2e.moc"
