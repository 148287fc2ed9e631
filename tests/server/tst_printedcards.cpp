// The account's printed cards: their folder, and the sweep of those older than a day.
#include "pages/ImageTokens.h"
#include "print/PrintedCards.h"
#include "storage/SqliteDatabase.h"

#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <fstream>

using namespace tafserver;
namespace fs = std::filesystem;

class TestPrintedCards : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void initTestCase()
    {
        SqliteDatabase db(dir.filePath(QStringLiteral("archivio.db")).toStdString());
        db.createSchema();
        configureImageTokens(db, std::chrono::seconds(600));
    }

    // One folder per account whatever the letter case, another for anyone else, and no folder
    // name made from the account itself.
    void foldersByAccount()
    {
        const std::string mine = printedCardPath("Geo@Studio.it", "01_0120_H501.html");
        QCOMPARE(mine, printedCardPath("geo@studio.it", "01_0120_H501.html"));
        QVERIFY(mine != printedCardPath("geo@studio.it.x", "01_0120_H501.html"));
        QVERIFY(mine.starts_with("schede/") && mine.ends_with("/01_0120_H501.html"));
        QVERIFY(mine.find("geo") == std::string::npos);
    }

    void sweepKeepsOnlyTheLastDay_data()
    {
        QTest::addColumn<int>("ageHours");
        QTest::addColumn<bool>("kept");
        QTest::newRow("just printed") << 0 << true;
        QTest::newRow("23 hours old") << 23 << true;
        QTest::newRow("25 hours old") << 25 << false;
        QTest::newRow("a month old") << 24 * 30 << false;
    }
    void sweepKeepsOnlyTheLastDay()
    {
        QFETCH(int, ageHours);
        const fs::path root = dir.filePath(QStringLiteral("radice")).toStdString();
        const fs::path file = root / printedCardPath("geo@studio.it", "H501-0120-01.PDF");
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "%PDF";
        fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(ageHours));
        const int removed = sweepPrintedCards(root, kPrintedCardLifetime, true);
        QTEST(fs::exists(file), "kept");
        QCOMPARE(removed, fs::exists(file) ? 0 : 1);
        // The account's folder goes with its last card.
        QCOMPARE(fs::exists(file.parent_path()), fs::exists(file));
        fs::remove_all(root);
    }
};

QTEST_GUILESS_MAIN(TestPrintedCards)
#include "tst_printedcards.moc"
