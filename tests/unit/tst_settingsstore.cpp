/*
 * Tests SettingsStore over two KeyStore backends: QSettingsKeyStore, which writes an ini-style
 * file, and MemoryKeyStore, which stays in memory. The rows cover the defaults of a fresh profile,
 * writing the version only when none is stored, persistence under sections, owner-only file
 * permissions and flag parsing. The last tests pass a second store that stands for the browser:
 * SaveBrowserPageSetup copies its six page-setup keys into the program's store and imposes the
 * program's own setup, and RestoreBrowserPageSetup puts them back. These tests depend on that
 * save-then-restore order.
 */
#include "core/settings/CRGestioneRegistro.h"
#include "core/settings/QSettingsKeyStore.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace tavix;

namespace {

// The section of the browser store that holds the page-setup keys.
const QString kBrowser = QStringLiteral("PageSetup");
// The section of the program's store where the browser's values are kept between save and restore.
const QString kSaved = QStringLiteral("IMPOSTAZIONI\\IEPAGESETUP");

QStringList pageSetup(const KeyStore &store, const QString &section)
{
    QStringList out;
    for (const char *name :
         {"footer", "header", "margin_left", "margin_right", "margin_top", "margin_bottom"})
        out << store.read(section, QLatin1String(name)).value_or(QStringLiteral("<none>"));
    return out;
}

// Values map by position onto the six key names, and a shorter list leaves the later keys
// unwritten.
void setBrowser(MemoryKeyStore &browser, const QStringList &values)
{
    const char *names[] = {"footer",       "header",     "margin_left",
                           "margin_right", "margin_top", "margin_bottom"};
    for (int i = 0; i < values.size(); ++i)
        browser.write(kBrowser, QLatin1String(names[i]), values[i]);
}

// The setup that saving imposes on the browser: empty footer and header, left and right margins
// 0.20, top and bottom 0.15.
const QStringList kProgramSetup = {"", "", "0.20", "0.20", "0.15", "0.15"};

} // namespace

class TestSettingsStore : public QObject
{
    Q_OBJECT
private slots:
    void freshProfileGivesTheDefaults()
    {
        QTemporaryDir dir;
        QSettingsKeyStore ini(dir.filePath(QStringLiteral("Tavix.conf")));
        SettingsStore store(ini);
        // On an empty file, first start reads true, registered reads false, the StampaCoord flag
        // reads true, and user and default comune read as empty strings.
        QVERIFY(store.ReadFirstStart());
        QVERIFY(!store.ReadRegistered());
        QVERIFY(store.ReadSettingFlag(setting::kStampaCoord));
        QCOMPARE(store.ReadRootValue(setting::kUser), QString());
        QCOMPARE(store.ReadSetting(setting::kComuneDefault), QString());
    }

    void ownVersionIsWrittenOnlyWhenNoneIsStored_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("after");
        QTest::newRow("fresh install") << QString() << "0.1.0";
        // A blank stored version counts as none and is overwritten, while "0.0.9" is kept.
        QTest::newRow("blank") << " "
                               << "0.1.0";
        QTest::newRow("older install keeps its version") << "0.0.9"
                                                         << "0.0.9";
    }
    void ownVersionIsWrittenOnlyWhenNoneIsStored()
    {
        QFETCH(QString, stored);
        QFETCH(QString, after);
        MemoryKeyStore keys;
        SettingsStore store(keys);
        // A null row writes nothing, so the fresh-install row differs from the blank row, which
        // stores " ".
        if (!stored.isNull())
            store.WriteRootValue(setting::kVersione, stored);
        store.WriteVersionIfMissing(QStringLiteral("0.1.0"));
        QCOMPARE(store.ReadRootValue(setting::kVersione), after);
    }

    void valuesPersistUnderTheirSections()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Tavix.conf"));
        {
            QSettingsKeyStore ini(path);
            SettingsStore store(ini);
            store.WriteRootValue(setting::kUser, QStringLiteral("geo@studio.it"));
            store.WriteFirstStart(false);
            store.WriteSetting(setting::kComuneDefault, QStringLiteral("SANT'ANGELO D'ALIFE"));
            store.WriteSettingFlag(setting::kStampaCoord, false);
        }
        QSettingsKeyStore ini(path);
        SettingsStore store(ini);
        QCOMPARE(store.ReadRootValue(setting::kUser), QStringLiteral("geo@studio.it"));
        QVERIFY(!store.ReadFirstStart());
        QCOMPARE(store.ReadSetting(setting::kComuneDefault), QStringLiteral("SANT'ANGELO D'ALIFE"));
        QVERIFY(!store.ReadSettingFlag(setting::kStampaCoord));

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // The raw file shows form-level settings under the [IMPOSTAZIONI] section and false flags
        // stored as 0.
        QVERIFY(text.contains("[IMPOSTAZIONI]"));
        QVERIFY(text.contains("StampaCoord=0"));
        QVERIFY(text.contains("PrimoAvvio=0"));
    }

#ifndef Q_OS_WIN
    // The password is kept as typed: other users of the machine must not read it, also from a
    // file an older version left readable.
    void onlyTheOwnerReadsTheStore()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Tavix.conf"));
        // Yields the group and other permission bits of the file; an empty result means that only
        // the owner may read or write it.
        const auto othersMay = [&path] {
            return QFileInfo(path).permissions() &
                   (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther);
        };
        QSettingsKeyStore ini(path);
        SettingsStore store(ini);
        store.WriteRootValue(setting::kPwd, QStringLiteral("segreta"));
        QCOMPARE(othersMay(), QFile::Permissions());
        // Makes the file readable by others, as an older file might be. The next write must remove
        // those bits again without losing the stored password.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner |
                                                QFile::ReadGroup | QFile::ReadOther));
        store.WriteRootValue(setting::kUser, QStringLiteral("geo@studio.it"));
        QCOMPARE(othersMay(), QFile::Permissions());
        QCOMPARE(store.ReadRootValue(setting::kPwd), QStringLiteral("segreta"));
    }
#endif

    void flagParsing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("missing");
        QTest::addColumn<bool>("defaultValue");
        QTest::addColumn<bool>("expected");
        // Rows show the rule: a missing key gives the default, numeric text gives true unless it
        // is 0 (so "2" and "-1" are true), and non-numeric or empty text gives the default.
        QTest::newRow("missing, default true") << "" << true << true << true;
        QTest::newRow("missing, default false") << "" << true << false << false;
        QTest::newRow("1") << "1" << false << false << true;
        QTest::newRow("0") << "0" << false << true << false;
        QTest::newRow("2 is true") << "2" << false << false << true;
        QTest::newRow("-1 is true") << "-1" << false << false << true;
        QTest::newRow("yes gives default") << "yes" << false << true << true;
        QTest::newRow("yes gives default false") << "yes" << false << false << false;
        QTest::newRow("empty gives default") << "" << false << true << true;
    }
    void flagParsing()
    {
        QFETCH(QString, text);
        QFETCH(bool, missing);
        QFETCH(bool, defaultValue);
        QFETCH(bool, expected);
        // The "missing" column picks nullopt, so an absent key differs from a key whose text is
        // empty.
        const std::optional<QString> value = missing ? std::nullopt : std::optional(text);
        QCOMPARE(SettingsStore::parseFlag(value, defaultValue), expected);
    }

    void pageSetupSavedImposedAndRestored()
    {
        MemoryKeyStore program, browser;
        setBrowser(browser, {"&b&p", "&w", "0.75", "0.75", "0.5", "0.5"});
        SettingsStore store(program, &browser);

        // Saving copies the browser's six values into kSaved and then writes kProgramSetup over
        // the browser.
        store.SaveBrowserPageSetup();
        QCOMPARE(pageSetup(browser, kBrowser), kProgramSetup);
        QCOMPARE(pageSetup(program, kSaved),
                 (QStringList{"&b&p", "&w", "0.75", "0.75", "0.5", "0.5"}));

        store.RestoreBrowserPageSetup();
        QCOMPARE(pageSetup(browser, kBrowser),
                 (QStringList{"&b&p", "&w", "0.75", "0.75", "0.5", "0.5"}));
        // After restoring, the saved copy keeps its footer while the other five keys hold empty
        // strings.
        QCOMPARE(pageSetup(program, kSaved), (QStringList{"&b&p", "", "", "", "", ""}));
    }

    void aRunWithoutRestoreKeepsTheEarlierSave()
    {
        MemoryKeyStore program, browser;
        setBrowser(browser, {"f", "h", "0.75", "0.7", "0.6", "0.5"});
        SettingsStore(program, &browser).SaveBrowserPageSetup();
        // The program ended without restoring; the browser still has the program's setup.
        SettingsStore next(program, &browser);
        // The browser still holds the program's setup from the earlier run, yet this save keeps
        // the earlier saved values, so restoring gives the user's setup "f", "h", 0.75... back.
        next.SaveBrowserPageSetup();
        QCOMPARE(pageSetup(program, kSaved), (QStringList{"f", "h", "0.75", "0.7", "0.6", "0.5"}));
        next.RestoreBrowserPageSetup();
        QCOMPARE(pageSetup(browser, kBrowser),
                 (QStringList{"f", "h", "0.75", "0.7", "0.6", "0.5"}));
    }

    void browserWithoutMarginsGetsOnlyFooterAndHeaderBack()
    {
        MemoryKeyStore program, browser;
        browser.write(kBrowser, QStringLiteral("footer"), QStringLiteral("F"));
        browser.write(kBrowser, QStringLiteral("header"), QStringLiteral("H"));
        SettingsStore store(program, &browser);
        store.SaveBrowserPageSetup();
        store.RestoreBrowserPageSetup();
        // The browser had no margins, so after restoring the program's margins 0.20/0.15 stay and
        // only the footer and header return.
        QCOMPARE(pageSetup(browser, kBrowser),
                 (QStringList{"F", "H", "0.20", "0.20", "0.15", "0.15"}));
    }

    void missingSavedSectionRestoresDefaultMargins()
    {
        MemoryKeyStore program, browser;
        setBrowser(browser, kProgramSetup);
        // With nothing saved, restoring keeps the empty footer and header and sets all four
        // margins to 0.20.
        SettingsStore(program, &browser).RestoreBrowserPageSetup();
        QCOMPARE(pageSetup(browser, kBrowser),
                 (QStringList{"", "", "0.20", "0.20", "0.20", "0.20"}));
    }

    void withoutABrowserSetupNothingIsTouched()
    {
        MemoryKeyStore program;
        SettingsStore store(program);
        store.SaveBrowserPageSetup();
        store.RestoreBrowserPageSetup();
        // Without a browser store, saving and restoring write nothing into the program's store, so
        // all six keys stay missing.
        QCOMPARE(pageSetup(program, kSaved), QStringList(6, QStringLiteral("<none>")));
    }
};

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
