/*
 * Drives the main window end to end against an archive service that initTestCase starts on
 * loopback, using the MainWindowHarness members window, provincia(), comune(), child(), settings,
 * access and dm. Each test opens a fresh window with a default province and comune. It then acts
 * as a user would: picking list entries and emitting activated, pressing keys, clicking buttons
 * and triggering actions by object name. Afterwards it checks the grid, the labels and which
 * actions are enabled. Modal boxes are answered by a ModalHelper built before the action that
 * raises them, so its callback runs while that action is still waiting on the box. cleanup
 * destroys the window after every test.
 */
#include "LinkSimulator.h"
#include "MainWindowHarness.h"
#include "ModalHelper.h"
#include "ServiceFixture.h"

#include "core/account/Connection.h"
#include "core/account/ServerAccess.h"
#include "core/service/DMTAFQueryPhp.h"
#include "core/service/ServiceConstants.h"
#include "core/settings/CRGestioneRegistro.h"
#include "core/settings/ReferenceLists.h"
#include "ui/account/WidgetAccountUi.h"
#include "ui/controls/CRAttendere.h"
#include "ui/controls/TransferProgressPanel.h"
#include "ui/mainwin/CRMain.h"
#include "ui/mainwin/TafDBGrid.h"
#include "ui/shell/Help.h"
#include "ui/shell/HelpWindow.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>

using namespace tavix;

// The main window against a real archive service on loopback.
class TestMainWindow : public QObject, MainWindowHarness
{
    Q_OBJECT

    bool enabled(const char *action) const
    {
        // The name must match an action the window has, because the result of window->action is
        // dereferenced at once.
        return window->action(QLatin1String(action))->isEnabled();
    }
    bool selectionsEnabled() const
    {
        // True only when all six selection actions are enabled; the first disabled one ends the
        // loop with false.
        for (const char *a : {"SelListaFogli_Action", "SelIntFogli_Action", "SelListaPF_Action",
                              "SelPFFoglio_Action", "SelAttendib_Action", "SelComune_Action"})
            if (!enabled(a))
                return false;
        return true;
    }
    bool resultActionsEnabled() const
    {
        // These three act on a shown result, so all three must be on for a result to count as
        // usable.
        return enabled("StampaElenco_Action") && enabled("UtilitaDistanzePF_Action") &&
               enabled("VisualizzaSchedaPF_Action");
    }
    void open(const QString &province, const QString &comuneName, bool firstStart = false)
    {
        // An empty province or comune opens the window with nothing chosen; firstStart is passed
        // through so the first-start note and settings can be exercised.
        createWindow(province, comuneName, firstStart);
        window->resize(1200, 700);
        window->show();
        // On failure, QVERIFY returns only from this helper, so the calling test carries on with
        // an unexposed window.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void chooseProvince(const QString &name)
    {
        // setCurrentIndex does not emit activated, so the signal is emitted by hand to run the
        // window's handlers as a user pick would.
        provincia()->setCurrentIndex(provincia()->findText(name));
        emit provincia()->activated(provincia()->currentIndex());
    }

private slots:
    void initTestCase()
    {
        QString error;
        // The service must be running before any window is created; on failure, the text that
        // start wrote into error is reported.
        QVERIFY2(service.start(&error), qPrintable(error));
    }

    // Qt Test calls this after every test function and every data row, so each test builds its own
    // window.
    void cleanup() { window.reset(); }

    void withoutDefaultsNothingIsChosen()
    {
        open(QString(), QString());
        // All 103 provinces are listed, but none is chosen without a default.
        QCOMPARE(provincia()->count(), 103);
        QCOMPARE(provincia()->currentIndex(), -1);
        QCOMPARE(comune()->currentIndex(), -1);
        QVERIFY(!enabled("SelComune_Action") && !enabled("SelListaFogli_Action"));
        // Zone search does not depend on a province or comune, so it stays on while the
        // comune-based selections are off.
        QVERIFY(enabled("SelZona_Action"));
        QVERIFY(!resultActionsEnabled());

        chooseProvince(QStringLiteral("ROMA"));
        // Choosing a province fills the comune list but still chooses no comune.
        QVERIFY(comune()->count() > 100);
        QCOMPARE(comune()->currentIndex(), -1);
        comune()->setCurrentIndex(comune()->findText(QStringLiteral("ROMA")));
        emit comune()->activated(comune()->currentIndex());
        QVERIFY(selectionsEnabled());
    }

    void leavingTheProvinceListReloadsTheComuni()
    {
        open(QStringLiteral("ROMA"), QStringLiteral("ROMA"));
        QCOMPARE(comune()->currentText(), QStringLiteral("ROMA"));
        // Only the focus leaving the province list reloads the comuni here; activated is never
        // emitted, and moving the focus to the comune list stands for Tab.
        provincia()->setFocus();
        provincia()->setCurrentIndex(provincia()->findText(QStringLiteral("AOSTA")));
        comune()->setFocus(); // Tab out
        QVERIFY(comune()->findText(QStringLiteral("CHATILLON")) >= 0);
        // The previous comune, ROMA, is not kept after the reload, so the comune actions turn off.
        QCOMPARE(comune()->currentIndex(), -1);
        QVERIFY(!enabled("SelComune_Action"));
    }

    void enterInTheComuneListSelectsTheWholeComune()
    {
        open(QStringLiteral("ROMA"), QString());
        comune()->setFocus();
        // With no comune chosen, Return must not run a selection, so the grid stays hidden.
        QTest::keyClick(comune(), Qt::Key_Return); // no comune: nothing happens
        QVERIFY(child<TafDBGrid>("TAF_DBGrid")->isHidden());

        comune()->setCurrentIndex(comune()->findText(QStringLiteral("ROMA")));
        emit comune()->activated(comune()->currentIndex());
        // With a comune chosen, Return runs the whole-comune selection; ROMA gives 4 rows in the
        // grid and "4" in TotPFLabel.
        QTest::keyClick(comune(), Qt::Key_Return);
        auto *grid = child<TafDBGrid>("TAF_DBGrid");
        QVERIFY(grid->isVisible());
        QCOMPARE(grid->model()->rowCount(), 4);
        QCOMPARE(child<QLabel>("SelezioneLabel")->text(), QStringLiteral("PROVINCIA E COMUNE"));
        QCOMPARE(child<QLabel>("TotPFLabel")->text(), QStringLiteral("4"));
        QCOMPARE(child<QLabel>("NComuneLabel")->text(), QStringLiteral("ROMA"));
        QVERIFY(resultActionsEnabled());

        // 22 visible columns with the archive's titles; XqYq and Provincia hidden.
        QStringList titles;
        // The titles are read from the model's horizontal header, so hidden columns do not appear
        // among the 22.
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            titles << grid->model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titles.size(), 22);
        QCOMPARE(titles.mid(0, 6),
                 (QStringList{"Comune", "Sez", "Foglio", "PF", "Particella", "X Cassini"}));
        QVERIFY(!titles.contains(u"XqYq"_qs) && !titles.contains(u"Provincia"_qs));
        // Column 5 is "X Cassini", shown with three decimals, as in -2210.500.
        QCOMPARE(grid->model()->index(0, 5).data().toString(), QStringLiteral("-2210.500"));

        // A comune change keeps the grid but disables the result actions.
        comune()->setCurrentIndex(comune()->findText(QStringLiteral("FIUMICINO")));
        // After the change, the grid still shows ROMA's rows, but the actions that use them turn
        // off.
        emit comune()->activated(comune()->currentIndex());
        QVERIFY(grid->isVisible());
        QVERIFY(!resultActionsEnabled());
    }

    void aNegativeResultWarnsAndResets()
    {
        open(QStringLiteral("ROMA"), QStringLiteral("ROMA"));
        // FIUMICINO has no PF, so the selection that follows finds nothing.
        comune()->setCurrentIndex(comune()->findText(QStringLiteral("FIUMICINO")));
        emit comune()->activated(comune()->currentIndex());
        // Return closes the warning, so that trigger() can return.
        ModalHelper modal([](QWidget *box) { ModalHelper::pressKey(box, Qt::Key_Return); });
        window->action(QStringLiteral("SelComune_Action"))->trigger();
        QVERIFY(modal.seen());
        QCOMPARE(modal.title(), QStringLiteral("AVVISO"));
        QCOMPARE(
            modal.text(),
            QStringLiteral("Ricerca negativa: i dati inseriti non hanno prodotto alcun risultato"));
        QVERIFY(child<TafDBGrid>("TAF_DBGrid")->isHidden());
        // After the negative result, the comune list goes back to the default ROMA rather than
        // keeping FIUMICINO, and the result table is left inactive.
        QCOMPARE(comune()->currentText(), QStringLiteral("ROMA"));
        QVERIFY(!resultActionsEnabled());
        QVERIFY(!window->result().table().isActive());
    }

    // Both ways back to the empty state move the focus to the comune list themselves; with the
    // province list focused before, the default comune must still be the one selected.
    void backToTheDefaultComuneFromTheProvinceList_data()
    {
        // One row per way back to the empty state: the Ripristina_SB button, or the negative
        // result's warning.
        QTest::addColumn<bool>("negativeResult");
        QTest::newRow("Ripristina_SB") << false;
        QTest::newRow("negative result") << true;
    }
    void backToTheDefaultComuneFromTheProvinceList()
    {
        QFETCH(bool, negativeResult);
        open(QStringLiteral("ROMA"), QStringLiteral("ROMA"));
        // The window is made active because focus checks such as hasFocus only hold in the active
        // window.
        QApplication::setActiveWindow(window.get());
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        comune()->setCurrentIndex(comune()->findText(QStringLiteral("FIUMICINO"))); // no PF there
        emit comune()->activated(comune()->currentIndex());
        provincia()->setFocus();
        QVERIFY(provincia()->hasFocus());

        if (negativeResult) {
            ModalHelper modal([](QWidget *box) { ModalHelper::pressKey(box, Qt::Key_Return); });
            window->action(QStringLiteral("SelComune_Action"))->trigger();
            QVERIFY(modal.seen());
        } else {
            child<QToolButton>("Ripristina_SB")->click();
        }
        // The focus may move after an event round, so this polls for up to ModalHelper::kBoundMs.
        QTRY_VERIFY_WITH_TIMEOUT(comune()->hasFocus(), ModalHelper::kBoundMs);
        QCOMPARE(provincia()->currentText(), QStringLiteral("ROMA"));
        QCOMPARE(comune()->currentText(), QStringLiteral("ROMA"));
        QVERIFY(selectionsEnabled());
    }

    void aGroupMarkerStaysUntilRipristina()
    {
        open(QStringLiteral("ROMA"), QStringLiteral("ROMA"));
        // A real result comes first; MarkGroupResult then turns it into a group result.
        window->action(QStringLiteral("SelComune_Action"))->trigger();
        window->MarkGroupResult(true, false);
        // The group marker replaces the comune text and locks the comune list, while the province
        // list stays usable.
        QCOMPARE(comune()->currentText(), QStringLiteral("GRUPPO DI COMUNI"));
        QVERIFY(!comune()->isEnabled() && provincia()->isEnabled());
        // With a group result, comune selection is off, but zone search stays on.
        window->UpdateActionStates(true);
        QVERIFY(!enabled("SelComune_Action") && enabled("SelZona_Action"));

        // Ripristina removes the marker entry from the list altogether and brings back the default
        // comune.
        child<QToolButton>("Ripristina_SB")->click();
        QVERIFY(comune()->isEnabled());
        QCOMPARE(comune()->findText(QStringLiteral("GRUPPO DI COMUNI")), -1);
        QCOMPARE(comune()->currentText(), QStringLiteral("ROMA"));
        QVERIFY(child<TafDBGrid>("TAF_DBGrid")->isHidden());
    }

    // A result of two comuni: a click names the comune of the clicked row; the navigator and
    // the keyboard move the row and leave the name alone.
    void aGroupResultNamesTheComuneOfTheClickedRow()
    {
        open(QStringLiteral("BOLOGNA"), QStringLiteral("BOLOGNA"));
        // Access is checked first because the query below goes through dm directly and not through
        // the window's actions.
        QVERIFY(access->CheckServerAccess());
        // The two sheets belong to different comuni, so the loaded table is a two-comune group
        // result.
        window->result().LoadTable(
            dm->QueryTafByFogliList(QStringLiteral("0030/M320A,0070/A944")).takeRows());
        QCOMPARE(window->result().table().recordCount(), 2);
        window->MarkGroupResult(true, false);
        window->ShowSelectionResult(QStringLiteral("LISTA DI FOGLI"), false);

        auto *grid = child<TafDBGrid>("TAF_DBGrid");
        auto *label = child<QLabel>("NComuneLabel");
        // The row order is not assumed: the name is worked out from column 0, where A944 gives
        // BOLOGNA and any other value gives VALSAMOGGIA SEZ. A BAZZANO.
        const auto nameOf = [&](int row) {
            return grid->model()->index(row, 0).data().toString() == u"A944"
                       ? QStringLiteral("BOLOGNA")
                       : QStringLiteral("VALSAMOGGIA SEZ. A BAZZANO");
        };
        QCOMPARE(label->text(), nameOf(grid->currentRow()));
        QCOMPARE(child<QLabel>("TotPFLabel")->text(), QStringLiteral("2"));

        // With two rows, this is the row that is not current; for example, current row 0 gives 1.
        const int other = 1 - grid->currentRow();
        // The click lands at the centre of the cell in column 1 of that row.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(other, 1)).center());
        QCOMPARE(grid->currentRow(), other);
        QCOMPARE(label->text(), nameOf(other));

        // The navigator button is chosen to move away from the clicked row; for example, with
        // other 0, NavLast goes to row 1.
        child<QToolButton>(other == 0 ? "NavLast" : "NavFirst")->click();
        QCOMPARE(grid->currentRow(), 1 - other);
        grid->setFocus();
        // The keys move one row toward the clicked row and back again, ending on 1 - other; the
        // label must still name the clicked row's comune.
        QTest::keyClick(grid, other == 0 ? Qt::Key_Up : Qt::Key_Down);
        QTest::keyClick(grid, other == 0 ? Qt::Key_Down : Qt::Key_Up);
        QCOMPARE(grid->currentRow(), 1 - other);
        QCOMPARE(label->text(), nameOf(other));
    }

    void firstStartShowsTheNoteThenTheSettingsOnce()
    {
        QString helpPageUnderTheNote;
        std::unique_ptr<ModalHelper> settingsDialog;
        // The note's callback runs while the note is up; it records the help page that is visible
        // under the note at that moment.
        ModalHelper note([&](QWidget *box) {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *help = qobject_cast<HelpWindow *>(w); help && help->isVisible())
                    helpPageUnderTheNote = help->browser()->source().fileName();
            // The helper for the settings dialog is armed before SpeedButton1 closes the note, so
            // that it is ready when the dialog follows.
            settingsDialog = std::make_unique<ModalHelper>([](QWidget *dialog) {
                dialog->findChild<QPushButton *>(QStringLiteral("OkBT"))->click();
            });
            box->findChild<QPushButton *>(QStringLiteral("SpeedButton1"))->click();
        });
        open(QStringLiteral("ROMA"), QStringLiteral("ROMA"), true);
        // The first-start flag in the settings is cleared once the sequence ends; the note and the
        // dialog may still close after open returns, so this polls.
        QTRY_VERIFY_WITH_TIMEOUT(!settings->ReadFirstStart(), ModalHelper::kBoundMs);
        QCOMPARE(note.className(), QStringLiteral("tavix::TInfoAvvioForm"));
        QCOMPARE(helpPageUnderTheNote, QStringLiteral("topic-01.html"));
        QVERIFY(settingsDialog && settingsDialog->seen());
        QVERIFY(child<QLabel>("Istruzioni_Label")->isVisible());
        QCOMPARE(comune()->currentText(), QStringLiteral("ROMA"));
    }

    void closingReportsPrintedCardsOnlyWhenThereAreSome()
    {
        open(QStringLiteral("ROMA"), QStringLiteral("ROMA"));
        // With no printed card recorded, closing must not ask the access gate, so UserVerified
        // stays false.
        window->close();
        QVERIFY(!access->UserVerified); // no card: the gate is not even asked
        open(QStringLiteral("ROMA"), QStringLiteral("ROMA"));
        // Two cards are recorded in the dm session, which outlives the window, so closing the
        // reopened window does ask the gate.
        dm->session().recordPrintedCard(QStringLiteral("01/0120/H501"));
        dm->session().recordPrintedCard(QStringLiteral("02/0120/H501"));
        window->close();
        QVERIFY(access->UserVerified);
    }

    // "Annulla" (or Esc) in the wait of a selection ends it at once: the result shown stays,
    // and no box tells of a failure.
    void aSelectionGivenUpKeepsTheResultShown_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("Annulla") << false;
        QTest::newRow("Esc") << true;
    }
    void aSelectionGivenUpKeepsTheResultShown()
    {
        QFETCH(bool, byKey);
        open(QStringLiteral("ROMA"), QStringLiteral("ROMA"));
        window->action(QStringLiteral("SelComune_Action"))->trigger();
        // The first selection runs directly against the service, giving a 4-row result to keep.
        QCOMPARE(grid()->model()->rowCount(), 4);

        // A line that holds every byte for a minute: the user gives the next selection up.
        LinkSimulator link({60'000, 1'000'000}, quint16(service.server.port()));
        // The service base now points at the slowed link, which forwards to the real service's
        // port.
        setServiceBaseOverride(QStringLiteral("http://127.0.0.1:%1/").arg(link.port()));
        QString shown;
        QTimer cancelling;
        // Every 10 ms, the timer looks for a visible wait form with a transfer panel. The check
        // that shown is still empty makes it record the text and give up only once.
        connect(&cancelling, &QTimer::timeout, this, [&] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                auto *wait = qobject_cast<TAttendereForm *>(top);
                if (!wait || !wait->isVisible() || !wait->transferPanel() || !shown.isEmpty())
                    continue;
                shown = wait->transferPanel()->progressText();
                if (byKey)
                    QTest::keyClick(wait, Qt::Key_Escape);
                else
                    wait->transferPanel()->cancelButton()->click();
            }
        });
        cancelling.start(10);
        // With no callback, this helper only records whether any box appears.
        ModalHelper noBox(nullptr);
        window->action(QStringLiteral("SelComune_Action"))->trigger();
        ModalHelper::settle();
        // The base is restored before the checks, so a failing QCOMPARE, which returns at once,
        // does not leave the slow link in place for later tests.
        setServiceBaseOverride(service.baseUrl());
        QCOMPARE(shown, QStringLiteral("Selezione PROVINCIA E COMUNE\nIn attesa del server..."));
        QVERIFY(!noBox.seen());
        QVERIFY(grid()->isVisible());
        QCOMPARE(grid()->model()->rowCount(), 4);
        QVERIFY(resultActionsEnabled());
    }

    void zoneSearchNeedsAResult()
    {
        open(QStringLiteral("ROMA"), QStringLiteral("ROMA"));
        ModalHelper modal([](QWidget *box) { ModalHelper::pressKey(box, Qt::Key_Return); });
        // A result has not been shown yet, so zone search only warns.
        window->action(QStringLiteral("SelZona_Action"))->trigger();
        QVERIFY(modal.seen());
        QVERIFY(modal.text().startsWith(
            QLatin1String("La ricerca per zona lavora solo su dati visualizzati")));
    }

    // "Controlla aggiornamenti..." asks the service with the stored account, without the gate's
    // login; a newer release is offered (and declined here), none is said to be none.
    void theMenusUpdateCheck_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("up to date") << "99.0"
                                    << "INFORMAZIONE"
                                    << "Programma aggiornato all'ultima versione rilasciata";
        QTest::newRow("older")
            << "0.0.9"
            << "INFORMAZIONE"
            << "E' disponibile una versione aggiornata di Tavix, vuoi scaricarla ora?";
    }
    void theMenusUpdateCheck()
    {
        QFETCH(QString, version);
        QFETCH(QString, title);
        QFETCH(QString, text);
        open(QStringLiteral("ROMA"), QStringLiteral("ROMA"));
        // The stored version is compared with the service's release: "99.0" is newer than it,
        // while "0.0.9" is older, so an update is offered.
        settings->WriteRootValue(setting::kVersione, version);
        bool informationPicture = false;
        // Escape answers No to the question. If the box is still visible afterwards, Escape did
        // not close it, and Return does.
        ModalHelper modal([&](QWidget *box) {
            informationPicture =
                box->findChild<QWidget *>(QStringLiteral("Information_RxGIFAnimator"))->isVisible();
            ModalHelper::pressKey(box, Qt::Key_Escape); // No, where there is a question
            if (box->isVisible())
                ModalHelper::pressKey(box, Qt::Key_Return);
        });
        window->action(QStringLiteral("GuidaUpdate_Action"))->trigger();
        QVERIFY(modal.seen());
        QVERIFY(!modal.leftOpen());
        QCOMPARE(modal.title(), title);
        QCOMPARE(modal.text(), text);
        QVERIFY(informationPicture);
        // The check uses the stored account, so the gate's login is never completed.
        QVERIFY(!access->UserVerified);
        QVERIFY(window->isVisible());
    }
};

// QTEST_MAIN creates the QApplication that the widgets need.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow_e2e.moc"
