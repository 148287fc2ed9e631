/*
 * Checks which files sweepUnfinishedImages removes below immagini/ when given a database and a
 * root folder. Files that an immagini row names are kept, and so are temporary files of a live
 * process on this host or of a process on another host. Files that no row names, and temporary
 * files of a finished process here, are removed. Each row writes one file beside the path of the
 * single database row and checks whether it exists after the sweep.
 */
#include "storage/ImageStore.h"
#include "storage/SqliteDatabase.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <unistd.h>

using namespace tafserver;

// What a killed process left below immagini/ goes when a node starts; what a live process of
// another machine sharing the folder is writing stays.
class TestImageSweep : public QObject
{
    Q_OBJECT

    static std::string thisHost()
    {
        // The buffer starts zeroed and one byte less than its size is passed, so the name stays
        // terminated even if it is cut short.
        char name[256] = {};
        gethostname(name, sizeof name - 1);
        return name;
    }

    // Runs a process that has already ended and returns its pid, or the fixed 999999 when
    // processId() reports 0.
    static long deadPid()
    {
        QProcess gone;
        gone.start(QStringLiteral("true"));
        gone.waitForFinished();
        return long(gone.processId() ? gone.processId() : 999999);
    }

private slots:
    void sweep_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("kept");
        const QString dead = QString::number(deadPid());
        const QString host = QString::fromStdString(thisHost());
        QTest::newRow("named by a row") << "01_planim.png" << true;
        QTest::newRow("named by no row") << "02_planim.png" << false;
        // Temporary names follow name.tmp<pid>@<host>-<n>; this one pairs the finished pid with
        // this host.
        QTest::newRow("dead process here")
            << "03_planim.png.tmp" + dead + "@" + host + "-1" << false;
        // With no @host part, the dead pid alone decides.
        QTest::newRow("older name") << "04_planim.png.tmp" + dead + "-1" << false;
        // The same dead pid is kept when another host is named, since that process cannot be
        // checked from here.
        QTest::newRow("process of another machine")
            << "05_planim.png.tmp" + dead + "@altro-nodo-1" << true;
        QTest::newRow("live process here")
            << "06_planim.png.tmp" + QString::number(getpid()) + "@" + host + "-1" << true;
    }
    void sweep()
    {
        QFETCH(QString, file);
        QFETCH(bool, kept);
        QTemporaryDir dir;
        // Each row gets its own database and folder, so rows do not see each other's files.
        SqliteDatabase db(dir.filePath(QStringLiteral("t.db")).toStdString());
        db.createSchema();
        // The only row names 01_planim.png by a path relative to the root passed to the sweep.
        db.exec("INSERT INTO immagini(codice, sezione, foglio, pf_num, tipo, percorso) VALUES "
                "('H501', '', '0120', 1, 0, 'immagini/H501/0120/01_planim.png')");
        const std::filesystem::path root = dir.path().toStdString();
        std::filesystem::create_directories(root / "immagini/H501/0120");
        const std::filesystem::path path = root / "immagini/H501/0120" / file.toStdString();
        std::ofstream(path) << "png";
        sweepUnfinishedImages(db, root);
        QCOMPARE(std::filesystem::exists(path), kept);
    }
};

QTEST_GUILESS_MAIN(TestImageSweep)
#include "tst_imagesweep.moc"
