/*
 * Drives the TSchedaPFForm card dialog end to end. Each test gets a fresh in-memory settings store
 * and TDM_Data, builds a card on romaRow, and then inspects widgets found by object name. URL
 * opening is redirected into the opened list, and a LoopbackHttpServer answers the print and image
 * requests locally, so prints are judged by the requests they send and the files they open.
 * ModalHelper catches each message box raised during a test, records its title and text and
 * dismisses it. Images reach the card as small PNG files written into a temporary folder, with
 * their paths assigned to the card's image slots.
 */
#include "LoopbackHttpServer.h"
#include "ModalHelper.h"
#include "PacketBuilder.h"

#include "core/card/ShellOpen.h"
#include "core/service/Cp1252.h"
#include "core/service/DMTAFQueryPhp.h"
#include "core/service/QueryAddress.h"
#include "core/service/ServiceConstants.h"
#include "core/service/TempFolder.h"
#include "core/settings/CRGestioneRegistro.h"
#include "ui/card/CRSchedaPF.h"
#include "ui/card/CardImageView.h"
#include "ui/card/CardMemo.h"
#include "ui/shell/Help.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <optional>

using namespace tavix;

namespace {

// The point every card opens on, traced through opensWithTheRowsValues: pf "7" shows as "07", and
// foglio "0012" shows as "001" with "2" in the allegato field. The non-empty rifPlanim makes the
// planimetric memo read-only.
CardRow romaRow()
{
    CardRow row;
    row.provincia = u"RM"_qs;
    row.comune = u"H501"_qs;
    row.foglio = u"0012"_qs;
    row.pf = u"7"_qs;
    row.particella = u"101"_qs;
    row.xCassini = u"-2210.5"_qs;
    row.rifPlanim = u"SPIGOLO NE FABBRICATO"_qs;
    return row;
}

// Encodes a 40×20 image of one colour as PNG bytes in memory, for the image answers of the local
// server.
QByteArray pngBytes(QColor colour)
{
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(colour);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

// Writes the same kind of image to a file and returns the path, so the path can be assigned
// straight to an image slot.
QString writePng(const QString &path, QColor colour)
{
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(colour);
    image.save(path, "PNG");
    return path;
}

} // namespace

class TestSchedaPF : public QObject
{
    Q_OBJECT

    MemoryKeyStore keys;
    // Rebuilt in init over the freshly cleared keys, so no setting written by one test reaches the
    // next.
    std::unique_ptr<SettingsStore> settings;
    std::optional<TDM_Data> data; // new for each test
    // The card names the session recorded as printed. It stays empty when a print fails or its
    // document cannot be fetched.
    const QStringList &printed() const { return data->session().printedCards(); }
    // Every URL the card asked to open, filled by the opener installed in initTestCase. Nothing is
    // really opened.
    QList<QUrl> opened;
    // Holds the image files the tests write, for as long as the test object lives.
    QTemporaryDir folder;

    // The default print base is a loopback port that no test serves. Only tests that pass a
    // LoopbackHttpServer URL reach a service.
    std::unique_ptr<TSchedaPFForm>
    makeCard(const QString &printBase = u"http://127.0.0.1:9/stampe/"_qs)
    {
        data->session().setPrintBase(printBase);
        // The gate callback returns false, so the card downloads no images when shown.
        SchedaPFContext context{*settings, *data, [] { return false; }, {}, {}};
        auto card = std::make_unique<TSchedaPFForm>(std::move(context));
        card->SetPoint(romaRow(), u"ROMA"_qs);
        // Shown so that focus, visibility and key handling behave as in use.
        card->show();
        return card;
    }
    template <typename T> static T *child(QWidget *w, const char *name)
    {
        auto *found = w->findChild<T *>(QLatin1String(name));
        // Q_ASSERT only acts in debug builds. In a release build a wrong name yields null, and the
        // caller dereferences it.
        Q_ASSERT(found);
        return found;
    }
    // A card ready to print: every check passes.
    std::unique_ptr<TSchedaPFForm> printableCard(const QString &printBase)
    {
        // The photograph and the map extract are present, and the technician and altimetric
        // reference are filled, so every check in checksStopThePrint passes. The accented notes
        // let the print tests see how each print carries non-ASCII text.
        auto card = makeCard(printBase);
        card->Images[ImageKind::Photograph].downloaded =
            writePng(folder.filePath(u"foto"_qs), Qt::red);
        card->Images[ImageKind::MapExtract].downloaded =
            writePng(folder.filePath(u"emp"_qs), Qt::blue);
        child<QLineEdit>(card.get(), "TecnicoEdit")->setText(u"MARIO ROSSI"_qs);
        child<CardMemo>(card.get(), "Memo_RifAltim")->setPlainText(u"PIANO STRADALE"_qs);
        child<CardMemo>(card.get(), "Memo_Annotazioni")->setPlainText(u"àè"_qs);
        return card;
    }

private slots:
    void initTestCase()
    {
        // Installed once for the whole run. Every URL the card opens is recorded and reported as
        // opened.
        setUrlOpener([this](const QUrl &url) {
            opened << url;
            return true;
        });
    }

    void init()
    {
        // Clearing the key store first makes the SettingsStore built next start empty.
        keys = MemoryKeyStore();
        settings = std::make_unique<SettingsStore>(keys);
        // The first-start flag is cleared. The technician name written next is what the card shows
        // on opening.
        settings->WriteFirstStart(false);
        settings->WriteSetting(setting::kNomeTecnico, u"GEOM. BIANCHI"_qs);
        settings->WriteSetting(setting::kNumIscrizTecnico, u"1234"_qs);
        settings->WriteRootValue(setting::kUser, u"tecnico@example.it"_qs);
        data.emplace();
        opened.clear();
    }

    void opensWithTheRowsValues()
    {
        auto card = makeCard();
        QCOMPARE(card->size(), QSize(813, 573));
        QCOMPARE(card->windowTitle(), u"Scheda PF"_qs);
        QCOMPARE(child<QLabel>(card.get(), "NomePanel")->text(), u"ROMA"_qs);
        // The field shows the padded "07", while pf() still returns the row's own "7".
        QCOMPARE(child<QLineEdit>(card.get(), "EditPF")->text(), u"07"_qs);
        QCOMPARE(card->pf(), u"7"_qs);
        QCOMPARE(child<QLineEdit>(card.get(), "EditFoglio")->text(), u"001"_qs);
        QCOMPARE(child<QLineEdit>(card.get(), "EditAllegato")->text(), u"2"_qs);
        QCOMPARE(child<QLineEdit>(card.get(), "TecnicoEdit")->text(), u"GEOM. BIANCHI"_qs);
        QVERIFY(child<QLineEdit>(card.get(), "EditX")->isReadOnly());
        QVERIFY(child<QRadioButton>(card.get(), "FotografiaBT")->isChecked());
        QVERIFY(child<QRadioButton>(card.get(), "SchedaPregeo_RB")->isChecked());
        // Without the gate nothing is downloaded: the photograph kind shows the empty label.
        QVERIFY(child<QLabel>(card.get(), "Label20")->isVisible());
        QCOMPARE(child<QLabel>(card.get(), "Label20")->text(), u"Nessuna immagine associata"_qs);
    }

    void focusTechnicianAndHelpAtOpening()
    {
        // The name is stored in lower case with an accented letter, to show that the card
        // upper-cases all of it, ò included.
        settings->WriteSetting(setting::kNomeTecnico, u"geom. niccolò"_qs);
        auto card = makeCard();
        // The focus checks below need the window to be active first.
        QVERIFY(QTest::qWaitForWindowActive(card.get()));
        auto *sportello = child<QLineEdit>(card.get(), "EditSportello");
        QCOMPARE(card->focusWidget(), sportello);
        // The technician's field is in capitals, also for a name stored otherwise.
        QCOMPARE(child<QLineEdit>(card.get(), "TecnicoEdit")->text(), u"GEOM. NICCOLÒ"_qs);

        // The card reports topic 15, the print button 34, and the PDF button 15 again.
        QCOMPARE(ContextHelpTopic(card.get()), 15);
        child<QPushButton>(card.get(), "StampaBT")->setFocus();
        QCOMPARE(ContextHelpTopic(card.get()), 34);
        child<QPushButton>(card.get(), "PDF_BT")->setFocus();
        QCOMPARE(ContextHelpTopic(card.get()), 15);
    }

    void onlyEmptyMemosAreEditable()
    {
        auto card = makeCard();
        auto *planim = child<CardMemo>(card.get(), "Memo_RifPlanim");
        auto *altim = child<CardMemo>(card.get(), "Memo_RifAltim");
        auto *notes = child<CardMemo>(card.get(), "Memo_Annotazioni");
        // The planimetric memo is read-only because romaRow already carries a reference. The other
        // two start empty and so are editable.
        QVERIFY(planim->isReadOnly());
        QVERIFY(!altim->isReadOnly() && !notes->isReadOnly());

        altim->setFocus();
        QTest::keyClicks(altim, "piano ");
        // Sent as a raw key event with only text and no key code, so the memo receives è as typed
        // input.
        QKeyEvent accented(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, u"è"_qs);
        QApplication::sendEvent(altim, &accented);
        QCOMPARE(altim->toPlainText(), u"PIANO è"_qs); // a to z only
        QTest::keyClick(altim, Qt::Key_Return);
        QTest::keyClicks(altim, u"x"_qs);
        // fieldText gives the stored form, in which the Return typed becomes CR LF.
        QCOMPARE(altim->fieldText(), u"PIANO è\r\nX"_qs);

        // At most 255 characters, a line break counting two.
        notes->setFocus();
        QTest::keyClicks(notes, QString(300, u'n'));
        // Traced: 300 lower-case n's are typed, and the memo keeps 255 of them, upper-cased,
        // refusing the last 45.
        QCOMPARE(notes->toPlainText(), QString(255, u'N'));

        // The planimetric references keep the case typed when editable.
        CardRow row = romaRow();
        // Cleared so that the planimetric memo of the second card opens editable.
        row.rifPlanim.clear();
        auto other = std::make_unique<TSchedaPFForm>(
            SchedaPFContext{*settings, *data, [] { return false; }, {}, {}});
        other->SetPoint(row, u"ROMA"_qs);
        other->show();
        auto *editable = child<CardMemo>(other.get(), "Memo_RifPlanim");
        QVERIFY(!editable->isReadOnly());
        editable->setFocus();
        QTest::keyClicks(editable, u"lato"_qs);
        QCOMPARE(editable->toPlainText(), u"lato"_qs);
    }

    void eachKindShowsItsImage()
    {
        auto card = makeCard();
        auto *view = child<CardImageView>(card.get(), "Image");
        auto *none = child<QLabel>(card.get(), "Label20");
        // The map extract gets a download and the detail monograph only a pending user choice. The
        // photograph gets a downloaded file that is no image, for the error at the end.
        card->Images[ImageKind::MapExtract].downloaded =
            writePng(folder.filePath(u"e1"_qs), Qt::blue);
        card->Images[ImageKind::DetailMonograph].pending =
            writePng(folder.filePath(u"mia.png"_qs), Qt::green);
        QFile broken(folder.filePath(u"rotta"_qs));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("not a picture");
        broken.close();
        card->Images[ImageKind::Photograph].downloaded = broken.fileName();
        card->Images[ImageKind::MapExtract].ownedByCard = true; // as a download is
        card->Images[ImageKind::Photograph].ownedByCard = true;

        child<QRadioButton>(card.get(), "EmpBT")->click();
        // A shown image hides the label for the empty case.
        QVERIFY(view->hasImage() && none->isHidden());
        QCOMPARE(view->image().pixelColor(0, 0), QColor(Qt::blue));

        child<QRadioButton>(card.get(), "MonografiaBT")->click(); // a chosen file, by extension
        QCOMPARE(view->image().pixelColor(0, 0), QColor(Qt::green));

        // The auxiliary info has nothing at all, so the view empties and the label returns.
        child<QRadioButton>(card.get(), "InfoAuxBT")->click();
        QVERIFY(!view->hasImage() && none->isVisible());

        // The user's own file, sent as it was chosen (the auxiliary sheet of the card of the
        // regulations), is shown in its own format, not taken for a broken download.
        QImage sheet(30, 30, QImage::Format_RGB32);
        sheet.fill(Qt::white);
        const QString jpeg = folder.filePath(u"foglio.jpg"_qs);
        QVERIFY(sheet.save(jpeg, "JPEG"));
        // Unlike the photograph and the map extract, this slot is not marked ownedByCard.
        card->Images[ImageKind::AuxiliaryInfo].downloaded = jpeg;
        {
            ModalHelper noBox([](QWidget *box) { ModalHelper::pressKey(box, Qt::Key_Return); });
            // Switching away first makes the next click a real change of kind, since InfoAuxBT is
            // already checked.
            child<QRadioButton>(card.get(), "MonografiaBT")->click();
            child<QRadioButton>(card.get(), "InfoAuxBT")->click();
            QVERIFY(view->hasImage());
            QVERIFY(!noBox.seen());
        }

        // The unreadable photograph file must raise an ERRORE box, which is dismissed with Return,
        // and leave the view empty.
        ModalHelper modal([](QWidget *box) { ModalHelper::pressKey(box, Qt::Key_Return); });
        child<QRadioButton>(card.get(), "FotografiaBT")->click();
        QVERIFY(modal.seen());
        QCOMPARE(modal.title(), u"ERRORE"_qs);
        QCOMPARE(modal.text(), u"Formato fotografia non valido"_qs);
        QVERIFY(!view->hasImage());
    }

    void leavesNoFileBehind()
    {
        // A folder of its own, made the card's ImagesFolder, so it can be checked for leftover
        // files once the card is gone.
        QTemporaryDir run;
        const QString user = writePng(folder.filePath(u"scelta.png"_qs), Qt::yellow);
        {
            auto card = makeCard();
            const QString downloaded = writePng(run.filePath(u"p1n2g3b"_qs), Qt::red);
            card->Images.setDownloaded({QString(), downloaded, QString(), QString()});
            // The user's chosen file lies outside the images folder and is only pending, so
            // closing the card must keep it.
            card->Images[ImageKind::MapExtract].pending = user;
            card->ImagesFolder = run.path() + u'/';
            // Scratch bitmaps left in the images folder must be removed as well.
            for (const char *scratch : {"ft1.bmp", "ft3.bmp"})
                writePng(run.filePath(QLatin1String(scratch)), Qt::white);
            // Ending with result 2 and leaving the scope destroys the card. After that the folder
            // must hold no files, while the user's file survives.
            card->done(2);
        }
        QCOMPARE(QDir(run.path()).entryList(QDir::Files), QStringList());
        QVERIFY(QFile::exists(user));
    }

    void closingButtons()
    {
        auto card = makeCard();
        // Escape ends with result 1, while BitBtn1 and a plain close end with 2.
        QTest::keyClick(card.get(), Qt::Key_Escape);
        QCOMPARE(card->result(), 1);
        card = makeCard();
        child<QPushButton>(card.get(), "BitBtn1")->click();
        QCOMPARE(card->result(), 2);
        card = makeCard();
        card->close();
        QCOMPARE(card->result(), 2);

        // Enter presses the button that has the focus, and "Chiudi" from any other control.
        card = makeCard();
        QVERIFY(QTest::qWaitForWindowActive(card.get()));
        // Return in an edit field gives 1, the same outcome as Escape.
        QTest::keyClick(child<QLineEdit>(card.get(), "EditSportello"), Qt::Key_Return);
        QCOMPARE(card->result(), 1);
        card = makeCard();
        QVERIFY(QTest::qWaitForWindowActive(card.get()));
        auto *annulla = child<QPushButton>(card.get(), "BitBtn1");
        annulla->setFocus();
        QTest::keyClick(annulla, Qt::Key_Return);
        QCOMPARE(card->result(), 2);
    }

    void theTechnicianChooserTakesTheSavedName()
    {
        auto card = makeCard();
        auto *tecnico = child<QLineEdit>(card.get(), "TecnicoEdit");
        // Text typed only on this card is replaced by the name confirmed in the settings dialog,
        // which is also saved to the settings.
        tecnico->setText(u"SOLO PER QUESTA SCHEDA"_qs);
        // The settings dialog opened by the chooser is filled in and confirmed through its own
        // widgets.
        ModalHelper dialog([](QWidget *settingsDialog) {
            auto *name = settingsDialog->findChild<QLineEdit *>(u"Tecnico_Edit"_qs);
            name->setText(u"ING. LUCIA VERDI"_qs);
            settingsDialog->findChild<QPushButton *>(u"OkBT"_qs)->click();
        });
        child<QToolButton>(card.get(), "SceltaTecnico_SB")->click();
        QVERIFY(dialog.seen());
        QCOMPARE(tecnico->text(), u"ING. LUCIA VERDI"_qs);
        QCOMPARE(settings->ReadSetting(setting::kNomeTecnico), u"ING. LUCIA VERDI"_qs);
    }

    void checksStopThePrint()
    {
        auto card = makeCard();
        // An empty technician name fails first. The box names the problem, and focus goes back to
        // the field.
        child<QLineEdit>(card.get(), "TecnicoEdit")->clear();
        ModalHelper modal([](QWidget *box) { ModalHelper::pressKey(box, Qt::Key_Return); });
        child<QPushButton>(card.get(), "PDF_BT")->click();
        QVERIFY(modal.seen());
        QCOMPARE(modal.text(), u"Nome del tecnico obbligatorio"_qs);
        QCOMPARE(card->focusWidget(), child<QLineEdit>(card.get(), "TecnicoEdit"));

        // With the texts in place, a card without a photograph stops at the images.
        child<QLineEdit>(card.get(), "TecnicoEdit")->setText(u"MARIO ROSSI"_qs);
        child<CardMemo>(card.get(), "Memo_RifAltim")->setPlainText(u"PIANO"_qs);
        card->Images[ImageKind::MapExtract].downloaded =
            writePng(folder.filePath(u"e2"_qs), Qt::blue);
        ModalHelper images([](QWidget *box) { ModalHelper::pressKey(box, Qt::Key_Return); });
        child<QPushButton>(card.get(), "StampaBT")->click();
        QCOMPARE(images.text(), u"Fotografia non associata."_qs);
        QCOMPARE(images.title(), u"ERRORE"_qs);
        // A failed check stops before any request, so no URL is opened and no card is recorded.
        QVERIFY(opened.isEmpty() && printed().isEmpty());
    }

    // The print goes, then the document it stored is fetched with the account into the run's
    // private folder, and that copy opens.
    void printsAndOpensTheDocument()
    {
        // Every request gets status 200. A GET gets its own target back as the body and a POST an
        // empty body, so a fetched copy holds the URL it came from.
        LoopbackHttpServer service([](const LoopbackHttpServer::Request &request) {
            return LoopbackHttpServer::Response{
                200, request.method == "GET" ? request.target : QByteArray(), "text/plain"};
        });
        const QString base = service.url(u"stampe/"_qs).toString();
        auto card = printableCard(base);
        child<QRadioButton>(card.get(), "SchedaNorma_RB")->click();
        // The password has accents and an ampersand, so the fetch URLs must carry it through
        // encodeQueryValue.
        data->session().setAccount(u"geo@studio.it"_qs, u"pass àè&"_qs);
        const QByteArray account = "&user=" + encodeQueryValue(data->session().user()) +
                                   "&pwd=" + encodeQueryValue(data->session().password());
        // Each print makes two requests, a POST that produces the document and a GET that fetches
        // it, so the opened count is half the request count. The copy must sit in TempFolder under
        // the document name and hold the echoed fetch target.
        const auto openedCopy = [&](const QString &name, const QByteArray &fetch) {
            QCOMPARE(opened.size(), service.requests.size() / 2);
            const QString local = opened.last().toLocalFile();
            QCOMPARE(local, TempFolder() + name);
            QFile copy(local);
            QVERIFY(copy.open(QIODevice::ReadOnly));
            QCOMPARE(copy.readAll(), fetch);
        };

        child<QPushButton>(card.get(), "PDF_BT")->click();
        QCOMPARE(service.requests.size(), 2);
        QCOMPARE(service.requests.at(0).target, QByteArray("/stampe/pdf_crea.php"));
        // The PDF body is sent in CP1252, so the accented notes arrive as their CP1252 bytes.
        QVERIFY(service.requests.at(0).body.contains(toCp1252(u"àè"_qs))); // the PDF keeps them
        const QByteArray pdfFetch =
            "/stampe/scheda.php?tipoquery=scheda_stampata&documento=H501-0012-07.PDF" + account;
        QCOMPARE(service.requests.at(1).target, pdfFetch);
        openedCopy(u"H501-0012-07.PDF"_qs, pdfFetch);

        child<QPushButton>(card.get(), "StampaBT")->click();
        QCOMPARE(service.requests.size(), 4);
        QVERIFY(service.requests.at(2).target.endsWith("/stampa_scheda.php"));
        // The HTML print turns à and è into a' and e', and the notes memo itself is rewritten to
        // the same text.
        QVERIFY(service.requests.at(2).body.contains("a'e'"));
        QVERIFY(service.requests.at(2).body.contains("DatiRetro"));
        QCOMPARE(child<CardMemo>(card.get(), "Memo_Annotazioni")->toPlainText(), u"a'e'"_qs);
        // The HTML name runs the other way, pf_foglio_comune, giving 07_0012_H501.html.
        openedCopy(u"07_0012_H501.html"_qs,
                   "/stampe/scheda.php?tipoquery=scheda_stampata&documento=07_0012_H501.html" +
                       account);
        // Each print records the same name, without extension, once.
        QCOMPARE(printed(), (QStringList{"07_0012_H501", "07_0012_H501"}));
    }

    // A print the service stored but would not give back (expired, refused) opens nothing and
    // is not reported as printed.
    void aDocumentNotGivenBackOpensNothing()
    {
        // Every GET is refused with 404, while the POST that produces the document succeeds.
        LoopbackHttpServer service([](const LoopbackHttpServer::Request &request) {
            return request.method == "GET"
                       ? LoopbackHttpServer::Response{404, "Scheda non trovata", "text/plain"}
                       : LoopbackHttpServer::Response{200, QByteArray(), "text/plain"};
        });
        auto card = printableCard(service.url(u"stampe/"_qs).toString());
        ModalHelper modal([](QWidget *box) { ModalHelper::pressKey(box, Qt::Key_Return); });
        child<QPushButton>(card.get(), "PDF_BT")->click();
        QVERIFY(modal.seen());
        QCOMPARE(modal.title(), u"ERRORE"_qs);
        // On failure QVERIFY2 prints the text the box actually showed.
        QVERIFY2(modal.text().startsWith(u"Impossibile scaricare il documento prodotto: "_qs),
                 qPrintable(modal.text()));
        QVERIFY(opened.isEmpty());
        QVERIFY(printed().isEmpty());
    }

    void aFailedPrintOpensNothing_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("message");
        QTest::newRow("service refusal")
            << 200 << QByteArray("Utente non riconosciuto: impossibile produrre la scheda")
            << "Utente non riconosciuto: impossibile produrre la scheda";
        // An error status still carries the service's answer, and that is what the user reads.
        QTest::newRow("HTTP error") << 500 << QByteArray("guasto") << "guasto";
    }
    void aFailedPrintOpensNothing()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        // Captured by reference, the lambda answers every request, whatever its method, with the
        // current row's status and body.
        LoopbackHttpServer service([&](const LoopbackHttpServer::Request &) {
            return LoopbackHttpServer::Response{status, answer, "text/plain"};
        });
        auto card = printableCard(service.url(u"stampe/"_qs).toString());
        ModalHelper modal([](QWidget *box) { ModalHelper::pressKey(box, Qt::Key_Return); });
        child<QPushButton>(card.get(), "PDF_BT")->click();
        QVERIFY(modal.seen());
        QCOMPARE(modal.title(), u"ERRORE"_qs);
        // QTEST compares against the message column of the current row.
        QTEST(modal.text(), "message");
        QVERIFY(opened.isEmpty());
        QVERIFY(printed().isEmpty());
    }

    // The photograph is shown, and the wait gone, while the other images still come (the
    // service holds them until then); they fill in as they come, and one the service refuses
    // leaves its kind without an image, unsaid.
    void thePhotographShowsWhileTheOtherImagesCome()
    {
        // The download_img query answers with a packet of four image paths. Each image request
        // then gets a blue PNG, except f.png, which gets a red one, and i.png, which gets a 404.
        // The server holds back every answer but the one for f.png until it is released.
        LoopbackHttpServer service([](const LoopbackHttpServer::Request &r) {
            if (r.target.contains("download_img"))
                return LoopbackHttpServer::Response{
                    200,
                    buildPacket(
                        {{"monografia_planim"}, {"monografia_altim"}, {"emp"}, {"info_ausiliarie"}},
                        {"monografia_planim=\"img/m.png\" monografia_altim="
                         "\"img/f.png\" emp=\"img/e.png\" info_ausiliarie="
                         "\"img/i.png\""})};
            LoopbackHttpServer::Response image{200, pngBytes(Qt::blue), "image/png"};
            if (r.target.endsWith("f.png"))
                image.body = pngBytes(Qt::red);
            if (r.target.endsWith("i.png"))
                image.status = 404;
            image.held = !r.target.endsWith("f.png");
            return image;
        });
        // Points the service at the local server for this test. It is reset to empty once the
        // downloads have settled.
        setServiceBaseOverride(service.url().toString());
        bool photographFirst = false;
        QTimer releasing;
        // Polled every 10 ms. Only when at least three answers are held, the card's view already
        // shows an image and no visible TAttendereForm remains does it set photographFirst and
        // release every held answer.
        connect(&releasing, &QTimer::timeout, this, [&] {
            const auto tops = QApplication::topLevelWidgets();
            CardImageView *view = nullptr;
            bool waiting = false;
            for (QWidget *w : tops) {
                if (auto *shown = qobject_cast<TSchedaPFForm *>(w))
                    view = shown->findChild<CardImageView *>(QStringLiteral("Image"));
                waiting = waiting || (w->inherits("TAttendereForm") && w->isVisible());
            }
            if (service.heldCount() < 3 || !view || !view->hasImage() || waiting)
                return;
            photographFirst = true;
            while (service.heldCount() > 0)
                service.release(0);
        });
        releasing.start(10);
        // noBox must record no message box at all, so the refused i.png stays silent.
        ModalHelper noBox(nullptr);
        // Here the gate returns true, so showing the card starts the downloads.
        SchedaPFContext context{*settings, *data, [] { return true; }, {}, {}};
        auto card = std::make_unique<TSchedaPFForm>(std::move(context));
        card->SetPoint(romaRow(), u"ROMA"_qs);
        card->show(); // the downloads run in its showing
        ModalHelper::settle();
        setServiceBaseOverride(QString());
        QVERIFY(photographFirst);
        QVERIFY(!noBox.seen());
        const CardImages &images = card->Images;
        QVERIFY(!images[ImageKind::DetailMonograph].isEmpty());
        QVERIFY(!images[ImageKind::MapExtract].isEmpty());
        // The 404 leaves the auxiliary info slot empty.
        QVERIFY(images[ImageKind::AuxiliaryInfo].isEmpty());
        auto *view = child<CardImageView>(card.get(), "Image");
        // Red is f.png, the one answer never held, and it is what the view shows for the
        // photograph kind checked at opening.
        QCOMPARE(view->image().pixelColor(0, 0), QColor(Qt::red));
        card->done(2); // its downloads go with it
    }

    void aRefusedConnectionOpensNothing()
    {
        // Port 1 on loopback has no server here, so the print fails on connecting.
        auto card = printableCard(u"http://127.0.0.1:1/stampe/"_qs);
        ModalHelper modal([](QWidget *box) { ModalHelper::pressKey(box, Qt::Key_Return); });
        child<QPushButton>(card.get(), "StampaBT")->click();
        QVERIFY(modal.seen());
        QVERIFY(modal.text().startsWith(u"Stampa della scheda non riuscita: "_qs));
        QVERIFY(opened.isEmpty() && printed().isEmpty());
    }
};

QTEST_MAIN(TestSchedaPF)
#include "tst_schedapf.moc"
