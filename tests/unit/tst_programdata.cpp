/*
 * Checks how ProgramDataPath finds a named data item for a program folder. Inside a temporary
 * root, each case creates a "bin" folder and, as its row asks, the item beside it, in the data
 * folder reached through TAVIX_DATA_FROM_BIN, or in neither. It then compares the path returned
 * with the expected place. A folder beside the program wins over the installed one, and when
 * neither exists the path beside the program is returned. A plain file is found in the same way as
 * a folder.
 */
#include "core/install/ProgramData.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tavix;

// A program folder "bin" with its installed data folder where the install rules put it.
class TestProgramData : public QObject
{
    Q_OBJECT
private slots:
    void besideTheProgramFirstThenInstalled_data()
    {
        QTest::addColumn<QStringList>("present"); // "beside", "installed"
        QTest::addColumn<QString>("expected");
        QTest::newRow("build folder") << QStringList{"beside"} << "beside";
        QTest::newRow("both: beside wins") << QStringList{"beside", "installed"} << "beside";
        QTest::newRow("installed only") << QStringList{"installed"} << "installed";
        QTest::newRow("neither: named beside") << QStringList{} << "beside";
    }

    void besideTheProgramFirstThenInstalled()
    {
        QFETCH(QStringList, present);
        QFETCH(QString, expected);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString bin = root.filePath(QStringLiteral("bin"));
        // TAVIX_DATA_FROM_BIN is a string literal joined to "/" at compile time, and cleanPath
        // resolves any ".." in the result.
        const QString data = QDir::cleanPath(bin + QStringLiteral("/" TAVIX_DATA_FROM_BIN));
        const QHash<QString, QString> places{{QStringLiteral("beside"), bin},
                                             {QStringLiteral("installed"), data}};
        QVERIFY(QDir().mkpath(bin));
        // Only the places named in the row get a "help" folder, while bin itself always exists.
        for (const QString &place : present)
            QVERIFY(QDir().mkpath(places[place] + QStringLiteral("/help")));

        // With no place present, expected is "beside", so the path given for a missing item lies
        // under bin.
        QCOMPARE(ProgramDataPath(bin, QStringLiteral("help")),
                 QDir(places[expected]).filePath(QStringLiteral("help")));
    }

    void aFileIsFoundLikeAFolder()
    {
        QTemporaryDir root;
        const QString bin = root.filePath(QStringLiteral("bin"));
        const QString data = QDir::cleanPath(bin + QStringLiteral("/" TAVIX_DATA_FROM_BIN));
        QVERIFY(QDir().mkpath(bin) && QDir().mkpath(data));
        QFile note(data + QStringLiteral("/CopyrightImmagini.txt"));
        QVERIFY(note.open(QIODevice::WriteOnly));
        note.close();
        // A file that exists only in the installed data folder is found there.
        QCOMPARE(ProgramDataPath(bin, QStringLiteral("CopyrightImmagini.txt")), note.fileName());
    }
};

QTEST_GUILESS_MAIN(TestProgramData)
#include "tst_programdata.moc"
