/*
 * Qt Test cases for the information dialog, which is built from a settings store over an in-memory
 * key store. They check the version, user, CPU and icon labels, that focus starts on OK and that
 * Esc closes the dialog with result 1. They also check that the dialog centres on the screen
 * rather than on its owner window, and check the processor and version text helpers directly.
 */
#include "core/account/SystemFacts.h"
#include "core/settings/CRGestioneRegistro.h"
#include "ui/shell/CRAbout.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

using namespace tavix;

class TestAbout : public QObject
{
    Q_OBJECT
private slots:
    // In the "missing" row the expected label keeps its trailing space: the label is the prefix
    // "Versione " followed by whatever is stored, and here nothing is stored.
    void showsVersionUserAndClosesWithOneOnEsc_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("label");
        QTest::newRow("stored") << "1.2.0"
                                << "Versione 1.2.0";
        QTest::newRow("missing") << ""
                                 << "Versione ";
    }
    void showsVersionUserAndClosesWithOneOnEsc()
    {
        QFETCH(QString, version);
        QFETCH(QString, label);
        MemoryKeyStore keys;
        SettingsStore settings(keys);
        // The key is left unwritten for the empty row, so that row covers an absent value rather
        // than a stored empty one.
        if (!version.isEmpty())
            settings.WriteRootValue(setting::kVersione, version);
        settings.WriteRootValue(setting::kUser, QStringLiteral("geo@studio.it"));
        TAboutBox about(settings);
        QCOMPARE(about.windowTitle(), QStringLiteral("Informazioni"));
        QCOMPARE(about.findChild<QLabel *>(QStringLiteral("VersioneLabel"))->text(), label);
        QCOMPARE(about.findChild<QLabel *>(QStringLiteral("UserLabel"))->text(),
                 QStringLiteral("geo@studio.it"));
        QVERIFY(!about.findChild<QLabel *>(QStringLiteral("CpuLabel"))->text().isEmpty());
        // The program's icon in its frame, whether or not the application set one.
        QVERIFY(!about.findChild<QLabel *>(QStringLiteral("ProgramIcon"))->pixmap().isNull());
        about.show();
        QCOMPARE(about.focusWidget(), about.findChild<QPushButton *>(QStringLiteral("OKButton")));
        QTest::keyClick(&about, Qt::Key_Escape);
        // Esc yields 1, the same result as OK, not the 0 that a plain QDialog reject would give.
        QCOMPARE(about.result(), 1);
    }

    void centredOnTheScreenNotOnItsOwner()
    {
        MemoryKeyStore keys;
        SettingsStore settings(keys);
        QWidget owner;
        // The owner sits near the top-left corner, so centring on it would land far from the
        // screen's centre and fail the check below.
        owner.setGeometry(10, 10, 300, 200);
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        TAboutBox about(settings, &owner);
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        const QPoint delta =
            about.frameGeometry().center() - about.screen()->availableGeometry().center();
        // A tolerance of 2 pixels in Manhattan distance absorbs rounding in the frame and in the
        // available geometry.
        QVERIFY2(delta.manhattanLength() <= 2,
                 qPrintable(QStringLiteral("off by %1,%2").arg(delta.x()).arg(delta.y())));
    }

    void systemTexts()
    {
        QCOMPARE(ProcessorText(386), QStringLiteral("386"));
        // Here 486 and 586 give the same text, while 386 comes back as the number itself.
        QCOMPARE(ProcessorText(486), QStringLiteral("PENTIUM O SUPERIORE"));
        QCOMPARE(ProcessorText(586), QStringLiteral("PENTIUM O SUPERIORE"));
        // With an empty service-pack string the " - " separator is still appended.
        QCOMPARE(VersionText(5, 1, QString()), QStringLiteral("5.1 - "));
        QCOMPARE(VersionText(5, 1, QStringLiteral("Service Pack 2")),
                 QStringLiteral("5.1 - Service Pack 2"));
    }
};

QTEST_MAIN(TestAbout)
#include "tst_about.moc"
