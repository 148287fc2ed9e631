/*
 * Checks the reference lists used to pick a province and its comuni. FillProvinceList appends the
 * fixed province names, SplitLines turns raw file bytes into lines, and LoadComuni reads one
 * province's comuni from a file named after it in the folder given to setComuniFolder. That folder
 * is shared state, so each test that sets it puts it back to empty at its end.
 */
#include "core/service/Error.h"
#include "core/settings/ReferenceLists.h"

#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>

using namespace tavix;

class TestReferenceLists : public QObject
{
    Q_OBJECT
private slots:
    void provincesInTheirFixedOrderAppended()
    {
        QStringList list{QStringLiteral("X")};
        // The list already holds "X", so the 103 names go after it, giving size 104 with AGRIGENTO
        // at index 1.
        FillProvinceList(list);
        QCOMPARE(list.size(), 104);
        QCOMPARE(list[1], QStringLiteral("AGRIGENTO"));
        // In plain byte order L'AQUILA would come first, because the apostrophe (0x27) sorts below
        // 'A' (0x41). This check pins the list's own fixed order rather than a sorted one.
        QCOMPARE(list.indexOf(QStringLiteral("LA SPEZIA")) + 1,
                 list.indexOf(QStringLiteral("L'AQUILA")));
        QVERIFY(list.contains(QStringLiteral("FORLI")));
        QCOMPARE(list.last(), QStringLiteral("VITERBO"));
        // A second call appends again and neither replaces the list nor skips duplicates: 104 +
        // 103 = 207.
        FillProvinceList(list);
        QCOMPARE(list.size(), 207);
    }

    void linesAreTakenWhole_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        // CRLF, a lone LF and a lone CR each end one line, and a final terminator adds no empty
        // line after it.
        QTest::newRow("crlf, final end") << QByteArray("A\r\nB\r\n") << QStringList{"A", "B"};
        QTest::newRow("lf, cr, no final end")
            << QByteArray("A\nB\rC") << QStringList{"A", "B", "C"};
        QTest::newRow("empty line kept") << QByteArray("A\n\nB\n") << QStringList{"A", "", "B"};
        // Lines are kept whole, with no trimming of blanks at either end.
        QTest::newRow("blanks kept") << QByteArray(" SAN MARCO  \n") << QStringList{" SAN MARCO  "};
        QTest::newRow("8-bit") << QByteArray("FORL\xCC\n") << QStringList{QStringLiteral("FORLÌ")};
        QTest::newRow("empty file") << QByteArray() << QStringList{};
    }
    void linesAreTakenWhole()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        QCOMPARE(SplitLines(bytes), lines);
    }

    void comuniFileByExactProvinceName()
    {
        QTemporaryDir dir;
        // The file name is the province name exactly as given, apostrophe included, followed by
        // ".txt".
        QFile f(dir.filePath(QStringLiteral("L'AQUILA.txt")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("ACCIANO\r\nL'AQUILA\r\n");
        f.close();
        setComuniFolder(dir.path());
        QStringList list{QStringLiteral("old")};
        LoadComuni(QStringLiteral("L'AQUILA"), list);
        // The earlier "old" entry is gone, so LoadComuni replaces the list instead of appending to
        // it.
        QCOMPARE(list, (QStringList{"ACCIANO", "L'AQUILA"}));

        list = {QStringLiteral("old")};
        try {
            LoadComuni(QStringLiteral("REGGIO DI CALABRIA"), list);
            QFAIL("a missing file must be an error");
        } catch (const Error &e) {
            QVERIFY(e.text().contains(QLatin1String("REGGIO DI CALABRIA.txt")));
        }
        // A failed load still leaves the list emptied.
        QVERIFY(list.isEmpty());
        setComuniFolder({});
    }

    // An entry is the key the service looks the comune up by: two comuni of one name in two
    // provinces would both get the first one's code and points.
    void shippedFilesCoverEveryProvince()
    {
        setComuniFolder(QStringLiteral(TAVIX_SOURCE_DIR "/data/FilesComuni"));
        QStringList provinces;
        FillProvinceList(provinces);
        QHash<QString, QString> provinceOf;
        for (const QString &p : provinces) {
            QStringList comuni;
            LoadComuni(p, comuni);
            // Every province in the fixed list needs a file with at least one comune.
            QVERIFY2(!comuni.isEmpty(), qPrintable(p));
            for (const QString &c : comuni) {
                QVERIFY2(!provinceOf.contains(c),
                         qPrintable(c + QStringLiteral(" in ") + p + QStringLiteral(" and ") +
                                    provinceOf.value(c)));
                provinceOf.insert(c, p);
            }
        }
        // The count is only a lower bound, so adding comuni to the files does not fail the test.
        QVERIFY(provinceOf.size() >= 7896);
        // A name that recurs in another province is kept unique by a province suffix in
        // parentheses.
        QCOMPARE(provinceOf.value(QStringLiteral("CASTRO (LECCE)")), QStringLiteral("LECCE"));
        QStringList roma;
        LoadComuni(QStringLiteral("ROMA"), roma);
        QVERIFY(roma.contains(QStringLiteral("ROMA")));
        setComuniFolder({});
    }
};

QTEST_GUILESS_MAIN(TestReferenceLists)
#include "tst_referencelists.moc"
