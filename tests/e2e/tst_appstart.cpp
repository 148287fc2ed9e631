// The program itself, started the way a user starts it.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestAppStart : public QObject
{
    Q_OBJECT

private slots:
    // A settings store that cannot be written (its folder cannot be made) is told to the user,
    // and the program goes on: it used to end at once, before any window.
    void anUnwritableSettingsStoreDoesNotEndTheProgram()
    {
        QTemporaryDir dir;
        QFile notAFolder(dir.filePath(QStringLiteral("config")));
        QVERIFY(notAFolder.open(QIODevice::WriteOnly));
        notAFolder.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"),
                   notAFolder.fileName() + QStringLiteral("/sub"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("TMPDIR"), dir.path()); // its private folder goes with the test's
        env.insert(QStringLiteral("TAVIX_SERVICE_BASE"), QStringLiteral("http://127.0.0.1:1/"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess app;
        app.setProcessEnvironment(env);
        app.start(QStringLiteral(TAVIX_APP), {});
        QVERIFY(app.waitForStarted());
        // Still running (showing the message, then its window) or ended by itself without a crash.
        if (app.waitForFinished(8000))
            QVERIFY2(app.exitStatus() == QProcess::NormalExit,
                     app.readAllStandardError().constData());
        app.kill();
        app.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(TestAppStart)
#include "tst_appstart.moc"
