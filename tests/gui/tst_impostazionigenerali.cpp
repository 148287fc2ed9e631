/*
 * Drives the general-settings dialog against an in-memory key store that records each write as
 * "section\name=text" and can be made to throw. Each test rebuilds the store and the SettingsStore
 * over it in init. The save helper writes the saved province and comune and then clears the
 * record, so each test sees only the writes the dialog itself makes. initTestCase writes files
 * with the comuni of ROMA and LATINA into a temporary folder and registers that folder, while
 * RIETI deliberately has no file. The tests cover preselection, reloading of the comuni, the order
 * of writes on OK, cancelling, input limits, a failing store and the first-start note.
 */
#include "ModalHelper.h"

#include "core/service/Error.h"
#include "core/settings/CRGestioneRegistro.h"
#include "core/settings/ReferenceLists.h"
#include "ui/settings/CRImpostazioniGenerali.h"
#include "ui/shell/Help.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace tavix;

namespace {

// Keeps every write in its order; can be made to fail like an unwritable store.
class RecordingKeyStore : public MemoryKeyStore
{
public:
    // A failing write throws before anything is recorded or stored, so the record shows only the
    // writes that succeeded.
    void write(const QString &section, const QString &name, const QString &text) override
    {
        if (failWrites)
            throw Error(QStringLiteral("Impossibile scrivere l'impostazione %1").arg(name));
        writes << section + QLatin1Char('\\') + name + QLatin1Char('=') + text;
        MemoryKeyStore::write(section, name, text);
    }
    QStringList writes;
    bool failWrites = false;
};

// The province list that the main window hands over. It includes a group marker as its last item,
// and the dialog must show it unchanged.
const QStringList kProvinces{"LATINA", "RIETI", "ROMA", "GRUPPO DI PROVINCE"};
const QStringList kRoma{"CIAMPINO", "FIUMICINO", "ROMA"};
const QStringList kLatina{"APRILIA", "LATINA", "SABAUDIA"};

} // namespace

class TestImpostazioniGenerali : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;
    // SettingsStore is built over this object, so init resets it by assignment rather than
    // replacing it, keeping the address the store holds.
    RecordingKeyStore keys;
    std::unique_ptr<SettingsStore> settings;

    // Looks a child widget up by objectName. The Q_ASSERT catches a missing name only in debug
    // builds.
    template <typename T> static T *child(QWidget &form, const char *name)
    {
        auto *w = form.findChild<T *>(QLatin1String(name));
        Q_ASSERT(w);
        return w;
    }
    static QStringList itemsOf(QComboBox *combo)
    {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        return items;
    }
    // Writes through the SettingsStore so that the stored form matches what the dialog reads, then
    // forgets those writes.
    void save(const QString &province, const QString &comune)
    {
        settings->WriteSetting(setting::kProvinciaDefault, province);
        settings->WriteSetting(setting::kComuneDefault, comune);
        keys.writes.clear();
    }
    // Keyboard tests first need the dialog to be the active window, or the synthetic key clicks
    // would not reach the focused widget.
    static void showActive(QWidget &form)
    {
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(folder.isValid());
        for (const auto &[name, lines] : {std::pair{"ROMA", kRoma}, std::pair{"LATINA", kLatina}}) {
            QFile file(folder.filePath(QLatin1String(name) + QLatin1String(".txt")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The lines are joined with CRLF and stored as Latin-1, so the dialog's reader has to
            // split them the same way.
            file.write(lines.join(QLatin1String("\r\n")).toLatin1());
        }
        setComuniFolder(folder.path());
    }

    void init()
    {
        keys = RecordingKeyStore();
        settings = std::make_unique<SettingsStore>(keys);
        // Marks the first start as done so that the start-up note does not appear in the ordinary
        // tests; only firstStartShowsTheNoteFirst turns it back on.
        settings->WriteFirstStart(false);
        keys.writes.clear();
    }

    void freshSettingsSelectNothing()
    {
        TImpostazioniGeneraliForm form(*settings, kProvinces, kRoma);
        form.show();
        auto *prov = child<QComboBox>(form, "ProvCombo");
        auto *com = child<QComboBox>(form, "ComCombo");
        // With nothing saved, both boxes show their lists but select nothing (index -1), and the
        // print-coordinates box starts ticked.
        QCOMPARE(itemsOf(prov), kProvinces); // the main window's list, group marker included
        QCOMPARE(itemsOf(com), kRoma);
        QCOMPARE(prov->currentIndex(), -1);
        QCOMPARE(com->currentIndex(), -1);
        QVERIFY(child<QCheckBox>(form, "StampaCoordCB")->isChecked());
        for (const char *edit :
             {"Tecnico_Edit", "NIscrizione_Edit", "Qualifica_Edit", "ProvTecnico_Edit"})
            QVERIFY(child<QLineEdit>(form, edit)->text().isEmpty());
        QCOMPARE(child<QTabWidget>(form, "PageControl1")->currentWidget()->objectName(),
                 QStringLiteral("ImpStampa_TabSheet"));
        QCOMPARE(HelpTopicOf(&form), 3);
        // The long part of a hint goes to the panel at the top.
        form.findChild<QTabWidget *>()->setCurrentIndex(0);
        // The enter event stands in for the mouse entering the province box, which is what moves
        // its hint into the status label.
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QApplication::sendEvent(prov, &enter);
        QCOMPARE(child<QLabel>(form, "StatusBar")->text(),
                 QStringLiteral("Provincia da visualizzare di default all'apertura del programma"));
    }

    void savedValuesAreSelectedIgnoringCase_data()
    {
        QTest::addColumn<QString>("savedProvince");
        QTest::addColumn<QString>("savedComune");
        QTest::addColumn<QStringList>("mainWindowComuni");
        QTest::addColumn<QString>("province");
        QTest::addColumn<QString>("comune");
        // Matching ignores case: a saved "roma" / "Fiumicino" selects the listed "ROMA" /
        // "FIUMICINO". When the main window's comuni belong to another province, or the saved
        // province is not in the list, the affected box selects nothing.
        QTest::newRow("same case") << "ROMA"
                                   << "FIUMICINO" << kRoma << "ROMA"
                                   << "FIUMICINO";
        QTest::newRow("another case") << "roma"
                                      << "Fiumicino" << kRoma << "ROMA"
                                      << "FIUMICINO";
        QTest::newRow("main window on another province") << "ROMA"
                                                         << "FIUMICINO" << kLatina << "ROMA"
                                                         << "";
        QTest::newRow("saved province no longer listed") << "ANCONA"
                                                         << "" << kRoma << ""
                                                         << "";
    }
    void savedValuesAreSelectedIgnoringCase()
    {
        QFETCH(QString, savedProvince);
        QFETCH(QString, savedComune);
        QFETCH(QStringList, mainWindowComuni);
        QFETCH(QString, province);
        QFETCH(QString, comune);
        save(savedProvince, savedComune);
        TImpostazioniGeneraliForm form(*settings, kProvinces, mainWindowComuni);
        form.show();
        QCOMPARE(child<QComboBox>(form, "ProvCombo")->currentText(), province);
        QCOMPARE(child<QComboBox>(form, "ComCombo")->currentText(), comune);
        // Whatever is saved, the comune list is always the one the main window passed in.
        QCOMPARE(itemsOf(child<QComboBox>(form, "ComCombo")), mainWindowComuni);
    }

    void leavingTheProvinceLoadsItsComuni_data()
    {
        QTest::addColumn<int>("keysUp"); // from ROMA: 1 → RIETI, 2 → LATINA
        QTest::addColumn<QStringList>("comuni");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("comune"); // chosen after leaving
        // Up twice from ROMA reaches LATINA, whose file exists, so the comune list becomes kLatina
        // with nothing selected. Up once reaches RIETI, which has no file, so the list is emptied
        // and a message naming RIETI.txt appears. With no change, ROMA keeps CIAMPINO.
        QTest::newRow("province with its file") << 2 << kLatina << ""
                                                << "";
        QTest::newRow("file missing") << 1 << QStringList{} << "RIETI.txt"
                                      << "";
        QTest::newRow("same province keeps the comune") << 0 << kRoma << ""
                                                        << "CIAMPINO";
    }
    void leavingTheProvinceLoadsItsComuni()
    {
        QFETCH(int, keysUp);
        QFETCH(QStringList, comuni);
        QFETCH(QString, message);
        QFETCH(QString, comune);
        save(QStringLiteral("ROMA"), QStringLiteral("CIAMPINO"));
        TImpostazioniGeneraliForm form(*settings, kProvinces, kRoma);
        showActive(form);
        child<QTabWidget>(form, "PageControl1")->setCurrentIndex(0);
        auto *prov = child<QComboBox>(form, "ProvCombo");
        auto *com = child<QComboBox>(form, "ComCombo");
        prov->setFocus();
        for (int i = 0; i < keysUp; ++i)
            QTest::keyClick(prov, Qt::Key_Up);
        if (keysUp > 0)
            QCOMPARE(com->currentIndex(), -1); // the change cleared the comune at once…
        QCOMPARE(itemsOf(com), kRoma);         // …but the list follows only on leaving the box

        // Armed before the Tab key because the missing-file message is modal and would otherwise
        // block the key click.
        ModalHelper modal([](QWidget *box) { ModalHelper::pressKey(box, Qt::Key_Return); });
        QTest::keyClick(prov, Qt::Key_Tab);
        QCOMPARE(itemsOf(com), comuni);
        QCOMPARE(com->currentText(), comune);
        // Lets pending events run before asking whether a message box appeared, so that a box
        // opened after the Tab is still counted.
        ModalHelper::settle();
        QCOMPARE(modal.seen(), !message.isEmpty());
        if (!message.isEmpty()) {
            QVERIFY2(modal.text().contains(message), qPrintable(modal.text()));
            QVERIFY(form.isVisible());
        }
    }

    void typingOpensTheListAtTheFirstMatch()
    {
        save(QStringLiteral("ROMA"), QStringLiteral("CIAMPINO"));
        TImpostazioniGeneraliForm form(*settings, kProvinces, kRoma);
        showActive(form);
        child<QTabWidget>(form, "PageControl1")->setCurrentIndex(0);
        auto *prov = child<QComboBox>(form, "ProvCombo");
        prov->setFocus();
        // In the list order LATINA, RIETI, ROMA, the first entry starting with R is RIETI, so the
        // popup opens on it.
        QTest::keyClick(prov, Qt::Key_R);
        QTRY_VERIFY(prov->view()->isVisible());
        QCOMPARE(prov->view()->currentIndex().data().toString(), QStringLiteral("RIETI"));
        QTest::keyClick(prov->view(), Qt::Key_Return);
        QTRY_VERIFY(!prov->view()->isVisible());
        QCOMPARE(prov->currentText(), QStringLiteral("RIETI"));
        QCOMPARE(child<QComboBox>(form, "ComCombo")->currentIndex(), -1);
        QCOMPARE(itemsOf(child<QComboBox>(form, "ComCombo")), kRoma); // opening the list is no exit
    }

    void okWritesEverySettingInItsOrder()
    {
        save(QStringLiteral("roma"), QStringLiteral("fiumicino"));
        settings->WriteSetting(setting::kNumIscrizTecnico, QStringLiteral("77"));
        keys.writes.clear();
        TImpostazioniGeneraliForm form(*settings, kProvinces, kRoma);
        showActive(form);
        child<QCheckBox>(form, "StampaCoordCB")->setChecked(false);
        QTest::keyClicks(child<QLineEdit>(form, "Tecnico_Edit"), QStringLiteral("mario d'amico"));
        QTest::keyClicks(child<QLineEdit>(form, "Qualifica_Edit"), QStringLiteral("geometri"));
        QTest::keyClicks(child<QLineEdit>(form, "ProvTecnico_Edit"), QStringLiteral("rmx"));
        child<QPushButton>(form, "OkBT")->click();
        QCOMPARE(form.result(), int(QDialog::Accepted));
        // Seven keys are written in this order. Text is upper-cased, the province is written as
        // the listed "ROMA" rather than the saved "roma", and the unticked box writes 0. The
        // untouched registration number 77 is written back, and "rmx" keeps only "RM".
        QCOMPARE(keys.writes, (QStringList{
                                  "IMPOSTAZIONI\\ProvinciaDefault=ROMA",
                                  "IMPOSTAZIONI\\ComuneDefault=FIUMICINO",
                                  "IMPOSTAZIONI\\StampaCoord=0",
                                  "IMPOSTAZIONI\\NomeTecnico=MARIO D'AMICO",
                                  "IMPOSTAZIONI\\NumIscrizTecnico=77",
                                  "IMPOSTAZIONI\\QualificaTecnico=GEOMETRI",
                                  "IMPOSTAZIONI\\ProvTecnico=RM",
                              }));
    }

    void azzeraThenOkStoresNoProvinceAndNoComune()
    {
        save(QStringLiteral("ROMA"), QStringLiteral("ROMA"));
        TImpostazioniGeneraliForm form(*settings, kProvinces, kRoma);
        form.show();
        child<QPushButton>(form, "ResetProvinciaBT")->click();
        QCOMPARE(child<QComboBox>(form, "ProvCombo")->currentIndex(), -1);
        QCOMPARE(child<QComboBox>(form, "ComCombo")->currentIndex(), -1);
        child<QPushButton>(form, "OkBT")->click();
        // After the reset button, OK writes both keys with empty values instead of leaving the old
        // ones.
        QCOMPARE(keys.writes.mid(0, 2),
                 (QStringList{"IMPOSTAZIONI\\ProvinciaDefault=", "IMPOSTAZIONI\\ComuneDefault="}));
    }

    void escapeWritesNothing()
    {
        TImpostazioniGeneraliForm form(*settings, kProvinces, kRoma);
        showActive(form);
        // A change is typed first, so the empty record proves that Escape discards edits rather
        // than there being nothing to save.
        QTest::keyClicks(child<QLineEdit>(form, "Tecnico_Edit"), QStringLiteral("x"));
        QTest::keyClick(child<QLineEdit>(form, "Tecnico_Edit"), Qt::Key_Escape);
        QVERIFY(!form.isVisible());
        QCOMPARE(form.result(), int(QDialog::Rejected));
        QVERIFY(keys.writes.isEmpty());
    }

    void registrationNumberTakesDigitsOnly()
    {
        TImpostazioniGeneraliForm form(*settings, kProvinces, kRoma);
        showActive(form);
        auto *edit = child<QLineEdit>(form, "NIscrizione_Edit");
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("12a4"));
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, QStringLiteral(" -5.6"));
        QCOMPARE(edit->text(), QStringLiteral("12456"));
        // "7x" contains a non-digit and is refused as a whole, not filtered down to "7".
        edit->insert(QStringLiteral("7x")); // pasted or dropped text obeys the same rule
        QCOMPARE(edit->text(), QStringLiteral("12456"));
        // Only five of the six digits fit: "12456" plus "78901" makes 10 characters, and the final
        // "2" is dropped.
        QTest::keyClicks(edit, QStringLiteral("789012"));
        QCOMPARE(edit->text(), QStringLiteral("1245678901")); // at most 10
    }

    void aFailedWriteStillClosesWithOk()
    {
        TImpostazioniGeneraliForm form(*settings, kProvinces, kRoma);
        showActive(form);
        // Writes are set to fail only after the dialog is shown, so loading the dialog is not
        // affected.
        keys.failWrites = true;
        ModalHelper modal([](QWidget *box) { ModalHelper::pressKey(box, Qt::Key_Return); });
        child<QPushButton>(form, "OkBT")->click();
        QVERIFY(modal.seen());
        // The message names ProvinciaDefault, the first key the dialog writes, and the dialog is
        // still accepted and closed.
        QCOMPARE(modal.text(),
                 QStringLiteral("Impossibile scrivere l'impostazione ProvinciaDefault"));
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QVERIFY(!form.isVisible());
    }

    void firstStartShowsTheNoteFirst()
    {
        settings->WriteFirstStart(true);
        save(QStringLiteral("ROMA"), QString());
        QWidget owner;
        // The owner gets a fixed geometry so that the note's position can be checked against the
        // owner's centre.
        owner.setGeometry(100, 80, 900, 640);
        owner.show();
        TImpostazioniGeneraliForm form(*settings, kProvinces, kRoma, &owner);
        bool formOnScreen = true;
        QPoint noteCentre;
        bool frameless = false;
        // The callback runs while the note is open and records the state at that moment: whether
        // the dialog's window is already shown, where the note sits and whether it has a frame. It
        // then leaves through the note's only button.
        ModalHelper modal([&](QWidget *note) {
            formOnScreen = form.windowHandle() && form.windowHandle()->isVisible();
            noteCentre = note->frameGeometry().center();
            frameless = note->windowFlags() & Qt::FramelessWindowHint;
            QVERIFY(
                ModalHelper::clickButton(note, QStringLiteral("Avvia le impostazioni generali")));
        });
        form.show();
        QVERIFY(modal.seen());
        QVERIFY(!modal.leftOpen());
        QCOMPARE(modal.className(), QStringLiteral("tavix::TInfoAvvioForm"));
        QCOMPARE(
            modal.text(),
            QStringLiteral("\nPrima di utilizzare il programma è consigliabile \n"
                           "definire alcune impostazioni generali.\n\n"
                           "Confermando questo messaggio con un clic sul pulsante sottostante \n"
                           "il programma visualizzerà automaticamente l'apposita finestra."));
        QVERIFY(frameless);
        QVERIFY(!formOnScreen);
        // A Manhattan distance of at most 2 pixels allows for rounding when the note is centred on
        // the owner.
        QVERIFY((noteCentre - owner.frameGeometry().center()).manhattanLength() <= 2);
        QVERIFY(form.isVisible());
        QCOMPARE(child<QComboBox>(form, "ProvCombo")->currentText(), QStringLiteral("ROMA"));
        QVERIFY(keys.writes.isEmpty()); // the first start is closed by its caller, not here
    }
};

QTEST_MAIN(TestImpostazioniGenerali)
#include "tst_impostazionigenerali.moc"
