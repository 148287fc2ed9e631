/*
 * Drives the main window's selection actions end to end against a running archive service. Each
 * test opens a new window on a province and comune, triggers an action, and works in the modal
 * dialog through a callback that must close the dialog before the action returns. Helpers act as a
 * user would: choose emits activated, move selects an entry and clicks a transfer button, and
 * messageFrom and pickFrom answer the boxes that open on top. rows() then reads the grid's result
 * as comune/sheet/PF. cleanup() destroys the window after every test, and the last tests cover F1
 * help topics, typing in the main lists and failed lookups.
 */
#include "MainWindowHarness.h"
#include "ModalHelper.h"
#include "ServiceFixture.h"

#include "core/account/Connection.h"
#include "core/account/ServerAccess.h"
#include "core/service/DMTAFQueryPhp.h"
#include "core/service/Error.h"
#include "core/service/ServiceConstants.h"
#include "core/settings/CRGestioneRegistro.h"
#include "core/settings/ReferenceLists.h"
#include "ui/account/WidgetAccountUi.h"
#include "ui/controls/Foglio2.h"
#include "ui/mainwin/CRMain.h"
#include "ui/mainwin/TafDBGrid.h"
#include "ui/shell/Help.h"
#include "ui/shell/HelpWindow.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusTipEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>

using namespace tavix;

namespace {

// Finds a child by object name. When there is none it logs the name and the dialog's class and
// returns null.
template <typename T> T *part(QWidget *dialog, const char *name)
{
    T *w = dialog->findChild<T *>(QLatin1String(name));
    if (!w)
        qWarning("no %s in %s", name, dialog->metaObject()->className());
    return w;
}

// Gives the texts in display order, so whole lists can be compared at once.
QStringList itemsOf(const QListWidget *list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}

// Gives a combo box's entries in the same way.
QStringList itemsOf(const QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// Picks an entry of a pick list as the user would: the list closes on it.
void choose(QComboBox *box, const QString &text)
{
    // An unknown text gives index -1, which clears the choice.
    box->setCurrentIndex(box->findText(text, Qt::MatchExactly));
    // setCurrentIndex alone does not emit activated, the signal of a user's pick, so it is emitted
    // by hand for the dialog's handlers to run.
    emit box->activated(box->currentIndex());
}

// Selects an entry of a list of entries and clicks the button that moves it.
void move(QWidget *dialog, const char *listName, const QString &entry, const char *button)
{
    auto *list = part<QListWidget>(dialog, listName);
    const QList<QListWidgetItem *> found = list->findItems(entry, Qt::MatchExactly);
    // On failure QVERIFY2 returns from move only and marks the test failed, with a message listing
    // what the list held.
    QVERIFY2(!found.isEmpty(), qPrintable(entry + " in " + itemsOf(list).join(',')));
    list->setCurrentItem(found.first());
    // The button acts on the current item set just above.
    part<QToolButton>(dialog, button)->click();
}

void clickOk(QWidget *dialog)
{
    // OkBT is the OK button's name in the dialogs used here.
    part<QPushButton>(dialog, "OkBT")->click();
}

// Clicks `button` and answers the message box it opens; the box's caption and text.
QString messageFrom(QAbstractButton *button)
{
    // The helper is armed before the click, so it is waiting when the box's modal loop starts; the
    // box is answered with Return.
    ModalHelper box([](QWidget *b) { ModalHelper::pressKey(b, Qt::Key_Return); });
    button->click();
    // A fixed text, so a comparison shows that no box came.
    if (!box.seen())
        return QStringLiteral("(no message)");
    // Joined as caption|text, the form the tests compare.
    return box.title() + QLatin1Char('|') + box.text();
}

// Picks `entry` in the pick-one dialog that `button` opens; the entries it offered.
QStringList pickFrom(QAbstractButton *button, const QString &entry)
{
    QStringList offered;
    // Reads the offered entries before choosing; when entry is not listed, OK is pressed with
    // nothing selected.
    ModalHelper pick([&](QWidget *d) {
        auto *list = part<QListWidget>(d, "Lista_ListBox");
        offered = itemsOf(list);
        const QList<QListWidgetItem *> found = list->findItems(entry, Qt::MatchExactly);
        if (!found.isEmpty())
            list->setCurrentItem(found.first());
        clickOk(d);
    });
    button->click();
    // Empty when no pick-one dialog opened.
    return offered;
}

// The page the help window shows, and the window closed again; empty when none opened.
QString helpPageShown()
{
    // Only a visible help window counts.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *help = qobject_cast<HelpWindow *>(w);
        if (help && help->isVisible()) {
            // Only the file name, such as topic-02.html, is compared.
            const QString page = help->browser()->source().fileName();
            // Closed, so the next check finds only the window it opens.
            help->close();
            return page;
        }
    }
    return {};
}

} // namespace

// The five selections of the main window, through their dialogs, against a real archive service.
class TestSelections : public QObject, MainWindowHarness
{
    Q_OBJECT

    QString selectionName() const { return child<QLabel>("SelezioneLabel")->text(); }

    void open(const QString &province, const QString &comuneName)
    {
        createWindow(province, comuneName);
        window->resize(1200, 700);
        window->show();
        // Waits until the window is exposed, so the focus and visibility checks that follow hold.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    // Runs the action; `work` acts in its dialog, which must have closed by the end.
    void runAction(const char *actionName, const std::function<void(QWidget *)> &work)
    {
        // The helper is armed before the trigger.
        ModalHelper dialog([&](QWidget *d) { work(d); });
        window->action(QLatin1String(actionName))->trigger();
        // seen() fails the test when no dialog opened.
        QVERIFY2(dialog.seen(), actionName);
        // leftOpen() fails the test when work did not close the dialog.
        QVERIFY2(!dialog.leftOpen(), actionName);
    }

    // Comune/Foglio/PF of the grid's rows.
    QStringList rows() const
    {
        QStringList out;
        const ResultTable &t = window->result().table();
        // Empty when no selection has run yet.
        if (!t.isActive())
            return out;
        // Column positions are looked up by field name.
        const int c = t.fieldByName(u"Comune"_qs), f = t.fieldByName(u"Foglio"_qs),
                  p = t.fieldByName(u"PF"_qs);
        for (int r = 0; r < t.rowCount(); ++r)
            out << t.textAt(r, c) + '/' + t.textAt(r, f) + '/' + t.textAt(r, p);
        return out;
    }

private slots:
    void initTestCase()
    {
        QString error;
        // Only the service starts here; each test builds its own window through open().
        QVERIFY2(service.start(&error), qPrintable(error));
    }

    // Drops the window after each test, so no test sees another's selection.
    void cleanup() { window.reset(); }

    // Sheets of two comuni of two provinces: rows of both, both lists marked as groups.
    void sheetListAcrossTwoProvinces()
    {
        open(QStringLiteral("ROMA"), QStringLiteral("ROMA"));
        QString title, chosenLabel, hint;
        runAction("SelListaFogli_Action", [&](QWidget *d) {
            title = d->windowTitle();
            chosenLabel = part<QLabel>(d, "Label2")->text();
            auto *possible = part<QListWidget>(d, "DatiPossibili_ListBox");
            // The two ROMA sheets, each shown as sheet/comune.
            QCOMPARE(itemsOf(possible), (QStringList{"0120/H501", "A34A/H501"}));
            QCOMPARE(d->focusWidget(), possible); // the list filled at the opening
            QVERIFY(!part<QComboBox>(d, "Fogli_CB")->isVisible());
            // The tip is sent by hand to read what the dialog's status label shows for the list.
            QStatusTipEvent tip(possible->statusTip());
            QCoreApplication::sendEvent(possible, &tip);
            hint = part<QLabel>(d, "StatusBar")->text();
            // The ROMA sheet stays chosen while the province changes below.
            move(d, "DatiPossibili_ListBox", "0120/H501", "SB_Aggiungi");

            choose(part<QComboBox>(d, "Provincia_ComboBox"), "BOLOGNA");
            auto *comuni = part<QComboBox>(d, "Comuni_ComboBox");
            QVERIFY(comuni->findText("VALSAMOGGIA SEZ. A BAZZANO") >= 0);
            // A new province leaves no comune chosen, and the possible list stays empty until one
            // is.
            QCOMPARE(comuni->currentIndex(), -1);
            QCOMPARE(possible->count(), 0);
            choose(comuni, "VALSAMOGGIA SEZ. A BAZZANO");
            QCOMPARE(itemsOf(possible), QStringList{"0030/M320A"});
            move(d, "DatiPossibili_ListBox", "0030/M320A", "SB_Aggiungi");
            // Chosen entries keep the order in which they were moved.
            QCOMPARE(itemsOf(part<QListWidget>(d, "DatiScelti_ListBox")),
                     (QStringList{"0120/H501", "0030/M320A"}));
            clickOk(d);
        });
        QCOMPARE(title, QStringLiteral("Selezione per lista di Fogli"));
        QCOMPARE(chosenLabel, QStringLiteral("Fogli selezionati"));
        QCOMPARE(hint, QStringLiteral("Lista fogli presenti nel comune selezionato"));
        // Three PF of sheet 0120 and one of sheet 0030.
        QCOMPARE(rows(),
                 (QStringList{"H501/0120/01", "H501/0120/02", "H501/0120/03", "M320A/0030/5"}));
        QVERIFY(grid()->isVisible());
        QCOMPARE(selectionName(), QStringLiteral("LISTA DI FOGLI"));
        // The rows come from two comuni of two provinces, so both lists show group entries and are
        // disabled, and so is the action.
        QCOMPARE(comune()->currentText(), QStringLiteral("GRUPPO DI COMUNI"));
        QCOMPARE(provincia()->currentText(), QStringLiteral("GRUPPO DI PROVINCE"));
        QVERIFY(!comune()->isEnabled() && !provincia()->isEnabled());
        QVERIFY(!window->action(u"SelListaFogli_Action"_qs)->isEnabled());

        // Ripristina removes the group entries and brings back ROMA, with both lists enabled.
        child<QToolButton>("Ripristina_SB")->click();
        QCOMPARE(comune()->findText(QStringLiteral("GRUPPO DI COMUNI")), -1);
        QCOMPARE(provincia()->findText(QStringLiteral("GRUPPO DI PROVINCE")), -1);
        QCOMPARE(provincia()->currentText(), QStringLiteral("ROMA"));
        QVERIFY(comune()->isEnabled() && provincia()->isEnabled());
    }

    // A sezione and another comune of its province are a group of comuni, not of provinces.
    void sezioneAndComuneOfOneProvince()
    {
        open(QStringLiteral("BOLOGNA"), QStringLiteral("VALSAMOGGIA SEZ. A BAZZANO"));
        runAction("SelListaFogli_Action", [&](QWidget *d) {
            move(d, "DatiPossibili_ListBox", "0030/M320A", "SB_Aggiungi");
            // A second comune of the same province, with the province left as it was.
            choose(part<QComboBox>(d, "Comuni_ComboBox"), "BOLOGNA");
            move(d, "DatiPossibili_ListBox", "0070/A944", "SB_Aggiungi");
            clickOk(d);
        });
        QCOMPARE(rows(), (QStringList{"M320A/0030/5", "A944/0070/12"}));
        QCOMPARE(comune()->currentText(), QStringLiteral("GRUPPO DI COMUNI"));
        // Both comuni are in BOLOGNA, so the province keeps its name and stays enabled.
        QCOMPARE(provincia()->currentText(), QStringLiteral("BOLOGNA"));
        QVERIFY(provincia()->isEnabled());
    }

    // A list of PF: the sheet list first, then its PF; an empty list is refused.
    void pfListWithAOneDigitPF()
    {
        open(QStringLiteral("BOLOGNA"), QStringLiteral("VALSAMOGGIA SEZ. A BAZZANO"));
        QString refusal;
        runAction("SelListaPF_Action", [&](QWidget *d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("Selezione per lista di PF"));
            QCOMPARE(d->focusWidget(), part<QComboBox>(d, "Fogli_CB"));
            // OK with the chosen list empty shows an error and leaves the dialog open; the caption
            // and text, trailing blank included, are compared below.
            refusal = messageFrom(part<QPushButton>(d, "OkBT"));
            QVERIFY(d->isVisible());
            auto *sheets = part<QComboBox>(d, "Fogli_CB");
            QVERIFY(sheets->isVisible());
            // The comune has one sheet, and its PF appear as PF/sheet/comune.
            QCOMPARE(itemsOf(sheets), QStringList{"0030"});
            choose(sheets, "0030");
            QCOMPARE(itemsOf(part<QListWidget>(d, "DatiPossibili_ListBox")),
                     QStringList{"5/0030/M320A"});
            move(d, "DatiPossibili_ListBox", "5/0030/M320A", "SB_Aggiungi");
            clickOk(d);
        });
        QCOMPARE(refusal,
                 QStringLiteral("Errore|Non c'è alcun dato nella lista \"PF selezionati\": "
                                "impossibile avviare la ricerca "));
        QCOMPARE(rows(), QStringList{"M320A/0030/5"});
        QCOMPARE(selectionName(), QStringLiteral("LISTA PF"));
        QVERIFY(comune()->isEnabled() && provincia()->isEnabled()); // one comune: no group
    }

    // Leaving the sheet list fetches its PF again unless the list begins with a one-digit PF of
    // that sheet: with PF of two digits what was chosen is offered again.
    void pfListOfTwoDigitPFFetchedAgain()
    {
        open(QStringLiteral("ROMA"), QStringLiteral("ROMA"));
        runAction("SelListaPF_Action", [&](QWidget *d) {
            auto *sheets = part<QComboBox>(d, "Fogli_CB");
            auto *possible = part<QListWidget>(d, "DatiPossibili_ListBox");
            choose(sheets, "0120");
            move(d, "DatiPossibili_ListBox", "01/0120/H501", "SB_Aggiungi");
            // Moving 01 removes it from the possible list.
            QCOMPARE(itemsOf(possible), (QStringList{"02/0120/H501", "03/0120/H501"}));
            // Choosing the same sheet again fetches its PF again, so 01 is offered beside the
            // entry already chosen.
            choose(sheets, "0120");
            QCOMPARE(itemsOf(possible),
                     (QStringList{"01/0120/H501", "02/0120/H501", "03/0120/H501"}));
            // Cancelled, so the grid is not checked.
            part<QPushButton>(d, "AnnullaBt")->click();
        });
    }

    // The moves between the lists, and double clicks.
    void movingEntriesBackAndForth()
    {
        open(QStringLiteral("ROMA"), QStringLiteral("ROMA"));
        runAction("SelListaFogli_Action", [&](QWidget *d) {
            auto *possible = part<QListWidget>(d, "DatiPossibili_ListBox");
            auto *chosen = part<QListWidget>(d, "DatiScelti_ListBox");
            part<QToolButton>(d, "SB_Ripristina")->click(); // nothing chosen: nothing happens
            possible->clearSelection();
            part<QToolButton>(d, "SB_Aggiungi")->click(); // nothing selected: nothing moves
            QCOMPARE(possible->count(), 2);
            possible->setCurrentRow(1);
            // A double click moves A34A, the item in row 1, as the add button would.
            emit possible->itemDoubleClicked(possible->item(1));
            move(d, "DatiPossibili_ListBox", "0120/H501", "SB_Aggiungi");
            // A34A was moved first, so it leads the chosen list.
            QCOMPARE(itemsOf(chosen), (QStringList{"A34A/H501", "0120/H501"}));
            QCOMPARE(chosen->currentRow(), 0);
            // A double click in the chosen list sends the entry back.
            emit chosen->itemDoubleClicked(chosen->item(0));
            QCOMPARE(itemsOf(possible), QStringList{"A34A/H501"});
            part<QToolButton>(d, "SB_Ripristina")->click();
            // Restoring puts the chosen entries after those still possible, so the order differs
            // from the one at opening.
            QCOMPARE(itemsOf(possible), (QStringList{"A34A/H501", "0120/H501"}));
            QCOMPARE(chosen->count(), 0);
            part<QPushButton>(d, "AnnullaBt")->click();
        });
        // Cancel leaves the grid hidden.
        QVERIFY(grid()->isHidden());
    }

    // An interval reaching an allegato sheet, both ends picked from the list of the comune.
    void sheetIntervalWithAnAllegato()
    {
        open(QStringLiteral("ROMA"), QStringLiteral("ROMA"));
        QStringList offered;
        runAction("SelIntFogli_Action", [&](QWidget *d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("Selezione per intervallo fogli"));
            // The list button fills FoglioDa_Edit, and the one named ListaPF_BT fills
            // FoglioA_Edit, as the checks below show.
            offered = pickFrom(part<QToolButton>(d, "ListaFogli_BT"), "0120");
            pickFrom(part<QToolButton>(d, "ListaPF_BT"), "A34A");
            QCOMPARE(part<TFoglio>(d, "FoglioDa_Edit")->text(), QStringLiteral("0120"));
            QCOMPARE(part<TFoglio>(d, "FoglioA_Edit")->text(), QStringLiteral("A34A"));
            clickOk(d);
        });
        // Both ends are picked from the same sheet list of the comune.
        QCOMPARE(offered, (QStringList{"0120", "A34A"}));
        // Every PF of sheet 0120 plus the one of allegato A34A.
        QCOMPARE(rows(),
                 (QStringList{"H501/0120/01", "H501/0120/02", "H501/0120/03", "H501/A34A/07"}));
        QCOMPARE(selectionName(), QStringLiteral("INTERVALLO DI FOGLI"));
    }

    // Every check of the interval dialog, and the "..." buttons without a comune.
    void sheetIntervalChecks()
    {
        open(QStringLiteral("ROMA"), QStringLiteral("ROMA"));
        runAction("SelIntFogli_Action", [&](QWidget *d) {
            auto *ok = part<QPushButton>(d, "OkBT");
            auto *da = part<TFoglio>(d, "FoglioDa_Edit");
            auto *a = part<TFoglio>(d, "FoglioA_Edit");
            auto *comuni = part<QComboBox>(d, "Comuni_ComboBox");
            // Each missing end gets the same message, and the focus goes to that end's field.
            QCOMPARE(messageFrom(ok), QStringLiteral("Errore|Scegliere un foglio"));
            QCOMPARE(d->focusWidget(), da);
            da->setText(QStringLiteral("0120"));
            QCOMPARE(messageFrom(ok), QStringLiteral("Errore|Scegliere un foglio"));
            QCOMPARE(d->focusWidget(), a);
            a->setText(QStringLiteral("0130"));

            // A new province clears both ends and leaves no comune chosen.
            choose(part<QComboBox>(d, "Provincia_ComboBox"), "AOSTA");
            QVERIFY(da->text().isEmpty() && a->text().isEmpty());
            QCOMPARE(comuni->currentIndex(), -1);
            // Without a comune, the list button and OK give the same refusal and send the focus to
            // the comune list.
            QCOMPARE(messageFrom(part<QToolButton>(d, "ListaFogli_BT")),
                     QStringLiteral("Errore|Scegliere un comune"));
            QCOMPARE(d->focusWidget(), comuni);
            QCOMPARE(messageFrom(ok), QStringLiteral("Errore|Scegliere un comune"));
            comuni->setFocus();
            QTest::keyClick(comuni, Qt::Key_Return); // does nothing, closes nothing
            QVERIFY(d->isVisible());
            part<QPushButton>(d, "AnnullaBt")->click();
        });
    }

    void reliabilityInterval()
    {
        open(QStringLiteral("ROMA"), QStringLiteral("ROMA"));
        QStringList offered;
        QStringList refusals;
        runAction("SelAttendib_Action", [&](QWidget *d) {
            // The label shows the main window's comune.
            QCOMPARE(part<QLabel>(d, "ComuneLabel")->text(), QStringLiteral("ROMA"));
            auto *from = part<QComboBox>(d, "Da_CB");
            auto *to = part<QComboBox>(d, "A_CB");
            offered = itemsOf(from);
            // Both lists offer the same values, and none is chosen when the dialog opens.
            QCOMPARE(itemsOf(to), offered);
            QCOMPARE(from->currentIndex(), -1);
            auto *ok = part<QPushButton>(d, "OkBT");
            // Three refusals in turn: no DA, then no A, then DA above A.
            refusals << messageFrom(ok);
            choose(from, "9");
            refusals << messageFrom(ok);
            choose(to, "5");
            refusals << messageFrom(ok);
            choose(from, "5");
            choose(to, "9");
            clickOk(d);
        });
        QCOMPARE(offered, (QStringList{"3", "5", "6", "9"}));
        // Each message ends with a blank.
        QCOMPARE(refusals,
                 (QStringList{
                     "Errore|Selezionare un valore nella lista \"DA\" ",
                     "Errore|Selezionare un valore nella lista \"A\" ",
                     "Errore|Il valore scelto \"DA\" deve essere minore del valore scelto \"A\""}));
        // The range 5 to 9 keeps three of the four PF that the sheet lists of ROMA lead to.
        QCOMPARE(rows(), (QStringList{"H501/0120/02", "H501/0120/03", "H501/A34A/07"}));
        QCOMPARE(selectionName(), QStringLiteral("ATTENDIBILITA'"));
    }

    // One PF of a sheet, both picked from the lists the service gives.
    void pfOfASheetThroughBothLists()
    {
        open(QStringLiteral("ROMA"), QStringLiteral("ROMA"));
        QStringList sheets, pfs;
        QString noPick;
        runAction("SelPFFoglio_Action", [&](QWidget *d) {
            QCOMPARE(part<QLabel>(d, "ComuneLabel")->text(), QStringLiteral("ROMA"));
            auto *pfButton = part<QToolButton>(d, "ListaPF_BT");
            // The PF list stays disabled until a sheet is picked.
            QVERIFY(!pfButton->isEnabled());
            // OK with nothing picked keeps the pick-one dialog open.
            ModalHelper pick([&](QWidget *p) {
                ModalHelper box([](QWidget *b) { ModalHelper::pressKey(b, Qt::Key_Return); });
                clickOk(p);
                noPick = box.title() + '|' + box.text();
                QVERIFY(p->isVisible());
                // Cancelling the pick-one dialog leaves the PF list disabled.
                part<QPushButton>(p, "AnnullaBt")->click();
            });
            part<QToolButton>(d, "ListaFogli_BT")->click();
            QVERIFY(!pfButton->isEnabled());

            sheets = pickFrom(part<QToolButton>(d, "ListaFogli_BT"), "0120");
            QVERIFY(pfButton->isEnabled());
            // The PF list offers the PF of the sheet just picked.
            pfs = pickFrom(pfButton, "02");
            QCOMPARE(part<TFoglio>(d, "PF_Edit")->text(), QStringLiteral("02"));
            clickOk(d);
        });
        QCOMPARE(noPick, QStringLiteral("Errore|Selezionare un dato dalla lista "));
        QCOMPARE(sheets, (QStringList{"0120", "A34A"}));
        QCOMPARE(pfs, (QStringList{"01", "02", "03"}));
        QCOMPARE(rows(), QStringList{"H501/0120/02"});
        QCOMPARE(selectionName(), QStringLiteral("PF/FOGLIO"));
    }

    // Typed keys are normalised, and clearing the sheet disables its PF list again. The PF
    // field keeps a PF as typed; only "/" after one digit makes it two digits.
    void pfOfASheetTyped()
    {
        open(QStringLiteral("BOLOGNA"), QStringLiteral("VALSAMOGGIA SEZ. A BAZZANO"));
        QString pfLeft, pfSlashed;
        runAction("SelPFFoglio_Action", [&](QWidget *d) {
            auto *sheet = part<TFoglio>(d, "Foglio_Edit");
            auto *pf = part<TFoglio>(d, "PF_Edit");
            // Focus changes take effect only in the active window, and the fields are normalised
            // when they lose the focus.
            QVERIFY(QTest::qWaitForWindowActive(d, ModalHelper::kBoundMs));
            // The focus starts on OK.
            QCOMPARE(d->focusWidget(), part<QPushButton>(d, "OkBT"));
            sheet->setFocus();
            QTest::keyClicks(sheet, "3");
            pf->setFocus();
            // "3" became 0030 once the focus left the field.
            QCOMPARE(sheet->text(), QStringLiteral("0030"));
            QTest::keyClicks(pf, "5");
            sheet->setFocus();
            // Read after the PF field lost the focus, and it stays "5".
            pfLeft = pf->text();
            pf->setFocus();
            QTest::keyClick(pf, Qt::Key_End);
            // Armed in case "/" raises a box; a refusal would add a suffix to pfSlashed and fail
            // the comparison.
            ModalHelper refusal([](QWidget *b) { ModalHelper::pressKey(b, Qt::Key_Return); });
            QTest::keyClicks(pf, "/");
            pfSlashed = pf->text() + (refusal.seen() ? " (refused)" : "");
            clickOk(d);
        });
        QCOMPARE(pfLeft, QStringLiteral("5"));
        QCOMPARE(pfSlashed, QStringLiteral("05"));
        // The search finds PF 5 for the 05 typed.
        QCOMPARE(rows(), QStringList{"M320A/0030/5"});
    }

    // A "..." button clicked while its field holds a typed sheet lists the PF of the sheet
    // the field normalises it to, as leaving the field for any other button would.
    void pfListOfATypedSheet()
    {
        open(QStringLiteral("BOLOGNA"), QStringLiteral("VALSAMOGGIA SEZ. A BAZZANO"));
        QStringList offered;
        runAction("SelPFFoglio_Action", [&](QWidget *d) {
            auto *sheet = part<TFoglio>(d, "Foglio_Edit");
            QVERIFY(QTest::qWaitForWindowActive(d, ModalHelper::kBoundMs));
            // The tab reason matches a user tabbing into the field.
            sheet->setFocus(Qt::TabFocusReason);
            QTest::keyClicks(sheet, "3");
            auto *pfButton = part<QToolButton>(d, "ListaPF_BT");
            ModalHelper pick([&](QWidget *p) {
                offered = itemsOf(part<QListWidget>(p, "Lista_ListBox"));
                part<QPushButton>(p, "AnnullaBt")->click();
            });
            // A real mouse click rather than click(), so the press takes the path a user's click
            // takes while the field still has the focus.
            QTest::mouseClick(pfButton, Qt::LeftButton);
            QVERIFY(pick.seen());
            // The field was normalised by the time the list opened.
            QCOMPARE(sheet->text(), QStringLiteral("0030"));
            part<QPushButton>(d, "AnnullaBt")->click();
        });
        // The list holds only the PF of sheet 0030.
        QCOMPARE(offered, QStringList{"5"});
    }

    // F1 has one owner and opens the topic of what has the focus, else the window's.
    void f1OpensTheTopicOfTheFocus_data()
    {
        // Each row names the widget to focus and the help page expected.
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("page");
        QTest::newRow("province list") << "Provincia_CB"
                                       << "topic-02.html";
        QTest::newRow("comune list") << "Comune_CB"
                                     << "topic-02.html";
        QTest::newRow("grid") << "TAF_DBGrid"
                              << "topic-02.html";
        QTest::newRow("navigator") << "NavNext"
                                   << "topic-25.html";
        QTest::newRow("Ripristina_SB") << "Ripristina_SB"
                                       << "topic-11.html";
    }
    void f1OpensTheTopicOfTheFocus()
    {
        QFETCH(QString, focus);
        QFETCH(QString, page);
        open(QStringLiteral("ROMA"), QStringLiteral("ROMA"));
        window->action(u"SelComune_Action"_qs)->trigger(); // the grid and navigator in use
        QVERIFY(grid()->isVisible());
        // Key events reach the focused widget only in the active window.
        QApplication::setActiveWindow(window.get());
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        auto *target = window->findChild<QWidget *>(focus);
        QVERIFY(target);
        target->setFocusPolicy(Qt::StrongFocus); // flat buttons take the focus only by keyboard
        target->setFocus(Qt::TabFocusReason);
        // helpPageShown reads the page of the window F1 opened and closes that window.
        QTest::keyClick(target, Qt::Key_F1);
        QCOMPARE(helpPageShown(), page);
    }

    // In an open menu F1 opens the highlighted action's topic; "Guida" opens the window's.
    void f1InAMenu()
    {
        open(QStringLiteral("ROMA"), QStringLiteral("ROMA"));
        QMenu *selezioni = nullptr;
        // The menu is found by its text, mnemonic included.
        for (QAction *entry : child<QMenuBar>("ActionMainMenuBar")->actions())
            if (entry->menu() && entry->text() == QLatin1String("&Selezioni"))
                selezioni = entry->menu();
        QVERIFY(selezioni);
        // The open menu has the keyboard.
        selezioni->popup(window->mapToGlobal(QPoint(40, 40)));
        QVERIFY(QTest::qWaitForWindowExposed(selezioni));
        // With no action highlighted, F1 closes the menu and opens topic-19.
        QTest::keyClick(selezioni, Qt::Key_F1);
        QVERIFY(!selezioni->isVisible());
        QCOMPARE(helpPageShown(), QStringLiteral("topic-19.html"));
        selezioni->popup(window->mapToGlobal(QPoint(40, 40)));
        QVERIFY(QTest::qWaitForWindowExposed(selezioni));
        // With an action highlighted, the page is that action's topic.
        selezioni->setActiveAction(window->action(u"SelAttendib_Action"_qs));
        QTest::keyClick(selezioni, Qt::Key_F1);
        QCOMPARE(helpPageShown(), QStringLiteral("topic-09.html"));
        // The Guida action opens the main window's own topic, the same page F1 gives for the lists
        // and the grid.
        window->action(u"GuidaGuida_Action"_qs)->trigger();
        QCOMPARE(helpPageShown(), QStringLiteral("topic-02.html"));
    }

    // The main window's lists open when the user types.
    void typingOpensTheMainLists()
    {
        open(QStringLiteral("ROMA"), QStringLiteral("ROMA"));
        QApplication::setActiveWindow(window.get());
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        comune()->setFocus();
        // A letter typed in the comune list opens its popup on an entry beginning with that
        // letter.
        QTest::keyClick(comune(), Qt::Key_F);
        QVERIFY(comune()->view()->isVisible());
        QVERIFY(comune()->view()->currentIndex().data().toString().startsWith(QLatin1Char('F')));
        // Closed again, so the popup does not linger into later tests.
        comune()->hidePopup();
    }

    // A province whose comuni file cannot be read: the error names the file, and the comune
    // list no longer offers the comuni of the province chosen before.
    void anUnreadableComuniFileEmptiesTheComuneList_data()
    {
        QTest::addColumn<QByteArray>("action");
        // Both dialogs have province and comune lists.
        QTest::newRow("sheet list") << QByteArray("SelListaFogli_Action");
        QTest::newRow("sheet interval") << QByteArray("SelIntFogli_Action");
    }
    void anUnreadableComuniFileEmptiesTheComuneList()
    {
        QFETCH(QByteArray, action);
        open(QStringLiteral("ROMA"), QStringLiteral("ROMA"));
        // A comuni folder that holds ROMA.txt only, so the file of any other province is missing.
        QTemporaryDir onlyRoma;
        QVERIFY(QFile::copy(QStringLiteral(TAVIX_SOURCE_DIR "/data/FilesComuni/ROMA.txt"),
                            onlyRoma.filePath(QStringLiteral("ROMA.txt"))));
        QString error;
        int comuniLeft = -1;
        runAction(action.constData(), [&](QWidget *d) {
            auto *comuni = part<QComboBox>(d, "Comuni_ComboBox");
            // Before the switch the list offers ROMA.
            QVERIFY(comuni->findText(QStringLiteral("ROMA")) >= 0);
            setComuniFolder(onlyRoma.path());
            try {
                // The Error comes out of the choice's handler through the emitted signal and is
                // caught here.
                choose(part<QComboBox>(d, "Provincia_ComboBox"), "BOLOGNA");
            } catch (const Error &e) {
                error = e.text();
            }
            // The folder is restored before any check can fail, so later tests read the real
            // files.
            setComuniFolder(QStringLiteral(TAVIX_SOURCE_DIR "/data/FilesComuni"));
            // A count of 0 means the ROMA comuni are gone.
            comuniLeft = comuni->count();
            part<QPushButton>(d, "AnnullaBt")->click();
        });
        QVERIFY2(error.contains(QLatin1String("BOLOGNA.txt")), qPrintable(error));
        QCOMPARE(comuniLeft, 0);
    }

    // A dialog that finds nothing: the warning, then the empty state.
    void aSelectionWithoutRowsResets()
    {
        open(QStringLiteral("ROMA"), QStringLiteral("ROMA"));
        std::unique_ptr<ModalHelper> warning; // made in the dialog: the box comes after it
        runAction("SelPFFoglio_Action", [&](QWidget *d) {
            warning = std::make_unique<ModalHelper>(
                [](QWidget *b) { ModalHelper::pressKey(b, Qt::Key_Return); });
            // OK with the fields as the dialog opened them; the dialog closes and the warning
            // follows.
            clickOk(d);
        });
        QVERIFY(warning->seen());
        // The warning is titled AVVISO, and the grid stays hidden.
        QCOMPARE(warning->title(), QStringLiteral("AVVISO"));
        QVERIFY(grid()->isHidden());
    }
};

QTEST_MAIN(TestSelections)
#include "tst_selections_e2e.moc"
