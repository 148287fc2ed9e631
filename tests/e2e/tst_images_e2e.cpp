/*
 * Drives the card's image features end to end against a real service process started once for the
 * whole run. It checks associating, replacing and deleting a point's photograph and auxiliary
 * sheet, and how the service's pages refuse bad requests. Both the flows and the widgets (card,
 * deletion window, main window) are covered, and modal dialogs are answered through ModalHelper.
 * QtTest runs the private slots in declaration order, and the later slots depend on the server
 * state left by the earlier ones. The photograph stored on point 02 first turns blue, then red,
 * then is deleted, and the stored requests are numbered 1 and then 2.
 */
#include "ModalHelper.h"
#include "ScriptedCardImagesUi.h"
#include "TafServerProcess.h"
#include "WebEngineTestSetup.h"

#include "core/account/Connection.h"
#include "core/account/ServerAccess.h"
#include "core/card/ImageUpload.h"
#include "core/service/DMTAFQueryPhp.h"
#include "core/service/HttpTransport.h"
#include "core/service/MultipartForm.h"
#include "core/service/ServiceConstants.h"
#include "core/settings/CRGestioneRegistro.h"
#include "ui/account/WidgetAccountUi.h"
#include "ui/card/CRDelImgRequest.h"
#include "ui/card/CRSchedaPF.h"
#include "ui/card/CardImageView.h"
#include "ui/mainwin/CRMain.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>

using namespace tavix;

namespace {
// The start of the text of the box that asks for confirmation before images are sent; the card
// test answers this box and checks that it is the one that appeared.
const QString kWarningStart =
    QStringLiteral("Si ribadisce che l'associazione delle immagini è definitiva");
} // namespace

// A photograph associated, replaced on request and deleted on request, against the service.
class TestImagesE2e : public QObject
{
    Q_OBJECT

    TafServerProcess server;
    // Holds the generated pictures and serves as the download folder for the flows; it goes away
    // with the test object.
    QTemporaryDir dir;
    // Shared by every slot; initTestCase signs its session in with the server's test account.
    TDM_Data data;
    // Used to send raw requests to the service pages, outside the client flows.
    HttpTransport client;
    // Reset by init() before each slot, so scripted answers and recorded messages never carry over
    // from one test to the next.
    ScriptedCardImagesUi ui;
    // Point 2 of sheet 0120 in H501 with no section. The stored file names and the request
    // listings below carry its number as 02.
    const CardPoint point{QStringLiteral("H501"), QString(), QStringLiteral("0120"),
                          QStringLiteral("2"), QStringLiteral("02")};

    // Builds a fresh flow object on each call, over the scripted UI, a gate that always passes and
    // the shared data.
    CardImageFlows flows()
    {
        return CardImageFlows(
            ui, [] { return true; }, data);
    }
    QString folder() const { return dir.path() + u'/'; }
    // At 900x600, any picture meant as a photograph is larger than the 500x210 that comes back
    // from the service.
    QString picture(const QString &name, QRgb colour)
    {
        QImage image(900, 600, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = dir.filePath(name);
        image.save(path);
        return path;
    }
    // The point's photograph on the service, read back; null when it has none.
    QImage servicePhotograph()
    {
        // Downloads all of the point's images to local files; slot 1 of the names is the
        // photograph, and an empty name there means the point has none.
        const auto got = data.DownloadImages(point.comune, point.sezione, point.foglio, point.pf);
        return got.localNames[1].isEmpty() ? QImage() : QImage(got.localNames[1], "png");
    }
    // "tafserver requests ARGS": its output, and its exit code in `code`.
    QString requests(const QStringList &args, int *code = nullptr)
    {
        // Runs the server executable's "requests" subcommand on the same database and root as the
        // running server, so it sees what the pages stored.
        QProcess process;
        process.start(TafServerProcess::executable(),
                      QStringList{QStringLiteral("requests")} + args +
                          QStringList{QStringLiteral("--db"), server.databasePath(),
                                      QStringLiteral("--root"), server.rootPath()});
        // Waits at most 30 s. Standard error is appended to the output so that refusal messages
        // show up in failed assertions.
        process.waitForFinished(30000);
        // The exit code is written only when asked for; the tests expect 0 for a decision taken
        // and 1 for a request already decided.
        if (code)
            *code = process.exitCode();
        return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    }

private slots:
    void initTestCase()
    {
        QString error;
        // The server starts once for every slot, so state persists from test to test.
        QVERIFY2(server.start(&error), qPrintable(error));
        // Sends all service calls to the test server; cleanupTestCase clears the override again.
        setServiceBaseOverride(server.baseUrl());
        data.session().setAccount(QString::fromUtf8(TafServerProcess::kUser),
                                  QString::fromUtf8(TafServerProcess::kPassword));
    }
    void cleanupTestCase() { setServiceBaseOverride(QString()); }
    void init() { ui = ScriptedCardImagesUi(); }

    // On the card: "&Associa immagine" on a point without a photograph shows the chosen file at
    // once, "&Chiudi" sends it after the warning, and the service gives it back.
    void cardAssociatesAPhotographAndChiudiSendsIt()
    {
        // Loads Rome's points from the service and looks for point 01 of sheet 0120.
        ResultTable roma;
        roma.LoadTable(data.QueryTafByComune(QStringLiteral("ROMA")).takeRows());
        CardRow row;
        // If no row matches, row keeps the last row read, so the QCOMPARE on pf below is what
        // fails.
        for (int r = 0; r < roma.rowCount(); ++r) {
            row = CardRowAt(roma, r);
            if (row.comune == u"H501" && row.foglio == u"0120" && row.pf == u"01")
                break;
        }
        QCOMPARE(row.pf, QStringLiteral("01"));
        MemoryKeyStore keys;
        SettingsStore settings(keys);
        settings.WriteRootValue(setting::kUser, QString::fromUtf8(TafServerProcess::kUser));
        // Points the session's print base at the test server as well.
        data.session().setPrintBase(server.baseUrl());
        auto card = std::make_unique<TSchedaPFForm>(
            SchedaPFContext{settings, data, [] { return true; }, {}, {}});
        card->SetPoint(row, QStringLiteral("ROMA"));
        card->show();
        QVERIFY(QTest::qWaitForWindowExposed(card.get()));
        // Label20 is visible while the card shows no image; below it must hide once the chosen
        // file is on show.
        QVERIFY(card->findChild<QLabel *>(QStringLiteral("Label20"))->isVisible());

        const QString chosen = picture(QStringLiteral("scelta.jpg"), qRgb(240, 200, 40));
        // Answers the file dialog that the Associa button opens modally: it types the path and
        // accepts.
        ModalHelper fileDialog([&chosen](QWidget *dialog) {
            if (auto *files = qobject_cast<QFileDialog *>(dialog)) {
                // Typed into the name field, as a user would: selectFile() leaves the field
                // alone when it has the focus, which the offscreen platform gives or not.
                if (auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                    name->setText(chosen);
                // accept() is virtual, so QFileDialog's own accept still runs through the QDialog
                // pointer and reads the typed name.
                static_cast<QDialog *>(files)->accept(); // as the "Open" button does
            }
        });
        card->findChild<QToolButton *>(QStringLiteral("Associa_SB"))->click();
        QVERIFY(fileDialog.seen());
        QCOMPARE(fileDialog.title(), QStringLiteral("Associa immagine ad un PF"));
        // Only marked pending and shown; nothing goes to the service until the card is closed.
        QCOMPARE(card->Images[ImageKind::Photograph].pending, chosen);
        QVERIFY(card->findChild<CardImageView *>(QStringLiteral("Image"))->hasImage());
        QVERIFY(!card->findChild<QLabel *>(QStringLiteral("Label20"))->isVisible());

        // Presses Return on the confirmation box that OkBT raises before sending.
        ModalHelper warning([](QWidget *box) { ModalHelper::pressKey(box, Qt::Key_Return); });
        card->findChild<QPushButton *>(QStringLiteral("OkBT"))->click();
        QVERIFY(warning.seen());
        QVERIFY(warning.text().contains(kWarningStart));
        // 1 is QDialog::Accepted: the card closed after sending.
        QCOMPARE(card->result(), 1);
        const QString converted = card->Images[ImageKind::Photograph].downloaded;
        // The card converts the chosen file into a file named "esaf" in its images folder; that
        // converted file is what gets sent.
        QCOMPARE(converted, card->ImagesFolder + QStringLiteral("esaf"));

        const auto got = data.DownloadImages(QStringLiteral("H501"), QString(),
                                             QStringLiteral("0120"), QStringLiteral("01"));
        // The chosen 900x600 yellow picture (240, 200, 40) must come back as a 500x210 PNG. Its
        // centre pixel (250, 105) must keep high red and low blue.
        const QImage back(got.localNames[1], "png");
        QCOMPARE(back.size(), QSize(500, 210));
        QVERIFY(qRed(back.pixel(250, 105)) > 200 && qBlue(back.pixel(250, 105)) < 100);
        // Destroying the card removes its converted file.
        card.reset();
        QVERIFY(!QFile::exists(converted)); // the card's converted file goes with it
        QVERIFY(QFile::exists(chosen));     // the user's own file stays
    }

    void associatedPhotographComesBack()
    {
        // Precondition for this slot and every later one: point 2 starts without a photograph.
        QVERIFY(servicePhotograph().isNull());
        // The reply the scripted UI gives to the confirmation the flow asks for.
        ui.answers = {6};
        CardImages images;
        images[ImageKind::Photograph].pending =
            picture(QStringLiteral("foto.jpg"), qRgb(30, 120, 200));
        // The flow converts the 900x600 picture, sends it and downloads it back as "esaf" in the
        // folder.
        QVERIFY(flows().SubmitImages(images, point, true, folder()));
        QCOMPARE(images[ImageKind::Photograph].downloaded, folder() + QStringLiteral("esaf"));

        const QImage back = servicePhotograph();
        QCOMPARE(back.size(), QSize(500, 210));
        // The centre pixel stored on the service equals that of the converted file, so the
        // converted file is what was sent.
        QCOMPARE(back.pixel(250, 105),
                 QImage(images[ImageKind::Photograph].downloaded, "png").pixel(250, 105));

        // The same kind again is refused by the service and stays pending.
        ui.answers = {6};
        CardImages again;
        again[ImageKind::Photograph].pending = picture(QStringLiteral("altra.png"), qRgb(0, 0, 0));
        // A second photograph for the same point fails: the service refuses it and the flow shows
        // an "ERRORE" box.
        QVERIFY(!flows().SubmitImages(again, point, true, folder()));
        QCOMPARE(ui.shown.last().caption, QStringLiteral("ERRORE"));
        // The refused image stays pending, so the user can still keep it or try again.
        QVERIFY(!again[ImageKind::Photograph].pending.isEmpty());
    }

    // On the card of the regulations the auxiliary sheet goes as the user chose it (here a
    // JPEG); the service gives it back in PNG form, as the card reads every download.
    void auxiliarySheetSentAsChosenComesBackAsPng()
    {
        ResultTable roma;
        roma.LoadTable(data.QueryTafByComune(QStringLiteral("ROMA")).takeRows());
        CardPoint target;
        // Takes the first Rome point whose auxiliary sheet (slot 3) is empty. The loop stops as
        // soon as a target is set.
        for (int r = 0; r < roma.rowCount() && target.pf.isEmpty(); ++r) {
            const CardRow row = CardRowAt(roma, r);
            const auto got = data.DownloadImages(row.comune, row.sezione, row.foglio, row.pf);
            for (const QString &file : got.localNames) {
                // Every downloaded file is removed so that the scan leaves nothing in the folder.
                if (!file.isEmpty())
                    QFile::remove(file);
            }
            if (got.localNames[3].isEmpty())
                target = {row.comune, row.sezione, row.foglio, row.pf, row.pf};
        }
        QVERIFY(!target.pf.isEmpty());

        QImage sheet(300, 400, QImage::Format_RGB32);
        sheet.fill(qRgb(20, 160, 60));
        const QString chosen = dir.filePath(QStringLiteral("foglio.jpg"));
        QVERIFY(sheet.save(chosen, "JPEG"));
        ui.answers = {6};
        CardImages images;
        images[ImageKind::AuxiliaryInfo].pending = chosen;
        // With false as the third argument the flow sends the file unconverted, so downloaded
        // stays the chosen JPEG path.
        QVERIFY(flows().SubmitImages(images, target, false, folder()));
        QCOMPARE(images[ImageKind::AuxiliaryInfo].downloaded, chosen);

        const auto got =
            data.DownloadImages(target.comune, target.sezione, target.foglio, target.pf);
        // Read as PNG: the service stores the sheet in that form. It is read before the downloads
        // are removed.
        const QImage back(got.localNames[3], "png");
        for (const QString &file : got.localNames) {
            if (!file.isEmpty())
                QFile::remove(file);
        }
        // Size and colour (20, 160, 60) survive the round trip: high green and low red at the
        // centre.
        QCOMPARE(back.size(), QSize(300, 400));
        QVERIFY(qGreen(back.pixel(150, 200)) > 120 && qRed(back.pixel(150, 200)) < 60);
    }

    // The replacement page checks every part before storing anything. An unknown user gets the
    // answer of a wrong password, and so does a request without one (an older program).
    void replacementPageRefusesBadRequests_data()
    {
        // Each row spoils one part of an otherwise valid form and gives the start of the answer
        // the page must return.
        QTest::addColumn<QString>("part");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("answer");

        QTest::newRow("unknown user") << "user"
                                      << "chi@nessuno.it"
                                      << "Utente o password non validi";
        QTest::newRow("wrong password") << "pwd"
                                        << "sbagliata"
                                        << "Utente o password non validi";
        // Sends a made-up token in place of the password, so the form carries no pwd at all.
        QTest::newRow("no password, a forged token") << "gettone"
                                                     << "9999999999-00ff"
                                                     << "Utente o password non validi";
        QTest::newRow("no such sheet") << "foglio"
                                       << "ZZZZZ"
                                       << "Dati del punto fiduciale mancanti";
        QTest::newRow("no such point") << "pf"
                                       << "77"
                                       << "Punto fiduciale non presente in archivio";
        QTest::newRow("unknown kind") << "tipoimg"
                                      << "X"
                                      << "Tipo di immagine non valido";
        // Spaces and a line break only: a reason that is blank once trimmed.
        QTest::newRow("blank reason") << "motivazione"
                                      << " \r\n "
                                      << "Senza un testo la sostituzione";
        QTest::newRow("not Base64") << "img_replace"
                                    << "%%%"
                                    << "Immagine mancante o non codificata";
        // The value "jpeg" is read by the test function, not sent; it sends the JPEG file in place
        // of the PNG.
        QTest::newRow("a JPEG") << "img_replace"
                                << "jpeg"
                                << "Immagine non valida: attesa un'immagine PNG";
    }

    void replacementPageRefusesBadRequests()
    {
        QFETCH(QString, part);
        QFETCH(QString, value);
        QFETCH(QString, answer);
        QImage image(50, 50, QImage::Format_RGB32);
        image.fill(Qt::red);
        const QString png = dir.filePath(QStringLiteral("ok.png")),
                      jpeg = dir.filePath(QStringLiteral("ok.jpg"));
        QVERIFY(image.save(png) && image.save(jpeg));
        // The valid values for point 2, sheet 0120, H501, kind F; only the part named by the row
        // is replaced.
        const QStringList names{"user", "comune",      "sezione", "foglio",
                                "pf",   "motivazione", "tipoimg"};
        const QStringList values{
            QString::fromUtf8(TafServerProcess::kUser), "H501", "", "0120", "02", "Motivo", "F"};
        MultipartForm form;
        for (qsizetype i = 0; i < names.size(); ++i)
            form.addText(names[i], part == names[i] ? value : values[i]);
        // The image part is a real PNG file unless the row targets it; then it is either the JPEG
        // file or the row's text, which is not Base64 ("%%%").
        if (part != u"img_replace")
            form.addFile(QStringLiteral("img_replace"), png);
        else if (value == u"jpeg")
            form.addFile(QStringLiteral("img_replace"), jpeg);
        else
            form.addText(QStringLiteral("img_replace"), value);
        // A "gettone" row sends the token and no password; every other row sends pwd, wrong only
        // in the "wrong password" row.
        if (part == u"gettone")
            form.addText(QStringLiteral("gettone"), value);
        else
            form.addText(QStringLiteral("pwd"),
                         part == u"pwd" ? value : QString::fromUtf8(TafServerProcess::kPassword));
        const QString reply = client.post(QUrl(replaceImagePage()), form);
        QVERIFY2(reply.startsWith(answer), qPrintable(reply));
        // A refused request must store nothing; the request numbering in later slots depends on
        // this list staying empty.
        QVERIFY(requests({QStringLiteral("list")}).startsWith(QStringLiteral("nessuna richiesta")));
    }

    void deletionPageChecksItsFields()
    {
        // A submitted form with a wrong point and no reason comes back with both said.
        const QByteArray token = data.QueryRequestToken().toLatin1().toPercentEncoding();
        // Posts urlencoded forms the way a browser submits the page, with the token the account
        // gets from the service.
        QNetworkAccessManager manager;
        auto post = [&](const QByteArray &body) {
            QNetworkRequest request(QUrl(server.baseUrl() + QStringLiteral("cancellazione.php")));
            request.setHeader(QNetworkRequest::ContentTypeHeader,
                              "application/x-www-form-urlencoded");
            QNetworkReply *reply = manager.post(request, body);
            QEventLoop loop;
            connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            // Waits for the reply. deleteLater defers deletion until control returns to an event
            // loop, so readAll on the next line still has the data.
            loop.exec();
            reply->deleteLater();
            return QString::fromUtf8(reply->readAll());
        };
        // pf 77 is not in the archive. "motivazione=+" decodes to one space, which counts as no
        // reason.
        const QString page = post("user=tecnico%40example.it&gettone=" + token +
                                  "&comune=H501&foglio=0120&pf=77&tipo=1&motivazione=+");
        QVERIFY(page.contains(
            QStringLiteral("Il punto fiduciale indicato non è presente in archivio")));
        QVERIFY(page.contains(QStringLiteral("Indicare il motivo della cancellazione")));
        // The page is sent back with the entered values kept: 77 is still in the pf field.
        QVERIFY(page.contains(QStringLiteral("value=\"77\"")));
        // The token is the account's: another name, or none, is not let in.
        const QString refused = QStringLiteral("Accesso non riconosciuto o scaduto");
        // A valid token under another user name, and then a request with no token at all, both get
        // the refusal.
        QVERIFY(post("user=chi%40nessuno.it&gettone=" + token +
                     "&comune=H501&foglio=0120&pf=2&tipo=1&motivazione=x")
                    .contains(refused));
        QVERIFY(post("user=tecnico%40example.it&comune=H501&foglio=0120&pf=2&tipo=1&motivazione=x")
                    .contains(refused));
        QVERIFY(requests({QStringLiteral("list")}).startsWith(QStringLiteral("nessuna richiesta")));

        // Opening the page by GET with a foreign token or with no token shows the refusal and no
        // form to fill in.
        for (const QString &query : {QStringLiteral("user=chi%40nessuno.it&gettone=") + token,
                                     QStringLiteral("user=tecnico%40example.it")}) {
            const QByteArray unknown =
                client.get(QUrl(server.baseUrl() + QStringLiteral("cancellazione.php?") + query));
            QVERIFY2(QString::fromUtf8(unknown).contains(refused), qPrintable(query));
            QVERIFY(!unknown.contains("<form"));
        }
    }

    void acceptedReplacementSwapsTheImage()
    {
        // The scripted UI confirms and offers a red PNG as the replacement photograph for point 2.
        ui.answers = {6};
        ui.imageFile = picture(QStringLiteral("nuova.png"), qRgb(200, 20, 20));
        flows().RequestImageReplacement(ImageKind::Photograph, point, folder());
        // Numbered 1, because every earlier request was refused and nothing was stored.
        QVERIFY2(ui.shown.last().text.startsWith(
                     QStringLiteral("Richiesta di sostituzione n. 1 registrata")),
                 qPrintable(ui.shown.last().text));
        // Still the blue photograph stored by associatedPhotographComesBack.
        QVERIFY(qBlue(servicePhotograph().pixel(250, 105)) > 150); // unchanged until accepted

        // The listing line carries the number, the request kind and its state, then the point, the
        // image kind and the text the request carried.
        const QString listed = requests({QStringLiteral("list")});
        QVERIFY2(listed.contains(QStringLiteral("1\tsostituzione\tin attesa\t")),
                 qPrintable(listed));
        QVERIFY(listed.contains(
            QStringLiteral("H501 foglio 0120 PF 02\tfotografia\triga uno / riga due")));
        int code = -1;
        // Accepting swaps in the new image; exit code 0 means the decision was taken.
        const QString done = requests({QStringLiteral("accept"), QStringLiteral("1")}, &code);
        QCOMPARE(code, 0);
        QVERIFY2(done.contains(QStringLiteral("richiesta 1 (sostituzione) accettata")),
                 qPrintable(done));
        QVERIFY(qRed(servicePhotograph().pixel(250, 105)) > 150);
        // The replaced image is kept under sostituite, named after the request number and point
        // 02.
        QVERIFY(QFile::exists(server.rootPath() + QStringLiteral("/sostituite/1-02_altim.png")));

        // Decided once only.
        requests({QStringLiteral("reject"), QStringLiteral("1")}, &code);
        // Exit code 1: request 1 is already decided, and its state stays "accettata".
        QCOMPARE(code, 1);
        QVERIFY(requests({QStringLiteral("list")})
                    .contains(QStringLiteral("1\tsostituzione\taccettata 20")));

        // A kind without an image has nothing to replace.
        ui = ScriptedCardImagesUi();
        ui.answers = {6};
        ui.imageFile = picture(QStringLiteral("mappa.png"), qRgb(0, 0, 0));
        // Point 2 has no map extract, so the flow reports that there is nothing to replace.
        flows().RequestImageReplacement(ImageKind::MapExtract, point, folder());
        QVERIFY(ui.shown.last().text.startsWith(
            QStringLiteral("Il punto non ha un'immagine (estratto di mappa)")));
    }

    void deletionFormFromTheWindowIsStoredAndAccepted()
    {
        // The window loads the deletion page for the test user with a fresh token from the
        // service.
        TCRDelImgRequestForm form(QString::fromUtf8(TafServerProcess::kUser),
                                  data.QueryRequestToken());
        // loadFinished fires once for the page and once more after the form is submitted, so the
        // same spy is awaited twice.
        QSignalSpy loaded(form.browser()->page(), &QWebEnginePage::loadFinished);
        form.show();
        QVERIFY(loaded.wait(60000));
        QCOMPARE(form.browser()->title(),
                 QStringLiteral("Richiesta di cancellazione di un'immagine"));

        // Fills the form in the page for point 2, kind 1 and a reason, then submits it as the
        // button would.
        form.browser()->page()->runJavaScript(
            QStringLiteral("document.getElementById('comune').value = 'H501';"
                           "document.getElementById('foglio').value = '0120';"
                           "document.getElementById('pf').value = '2';"
                           "document.getElementById('tipo').value = '1';"
                           "document.getElementById('motivazione').value = 'Non è il punto giusto';"
                           "document.forms[0].submit();"));
        QVERIFY(loaded.wait(60000));
        QCOMPARE(form.browser()->title(), QStringLiteral("Richiesta registrata"));

        // Stored as request 2, after the replacement request 1 from the previous slot.
        const QString listed = requests({QStringLiteral("list")});
        QVERIFY2(listed.contains(QStringLiteral("2\tcancellazione\tin attesa\t")),
                 qPrintable(listed));
        QVERIFY(listed.contains(QStringLiteral("Non è il punto giusto")));
        int code = -1;
        // Accepting deletes point 2's photograph from the service and keeps a copy under
        // cancellate.
        requests({QStringLiteral("accept"), QStringLiteral("2")}, &code);
        QCOMPARE(code, 0);
        QVERIFY(servicePhotograph().isNull());
        QVERIFY(QFile::exists(server.rootPath() + QStringLiteral("/cancellate/2-02_altim.png")));
    }

    // The menu command passes the gate, then shows the page for the stored user with a token
    // the service takes.
    void mainWindowCommandOpensTheDeletionWindow()
    {
        // In-memory settings with the account, a high version and the first-start and registration
        // flags set, so the main window opens without any startup prompts.
        MemoryKeyStore keys;
        SettingsStore settings(keys);
        settings.WriteRootValue(setting::kUser, QString::fromUtf8(TafServerProcess::kUser));
        settings.WriteRootValue(setting::kPwd, QString::fromUtf8(TafServerProcess::kPassword));
        settings.WriteRootValue(setting::kVersione, QStringLiteral("99.0")); // no update offered
        settings.WriteFirstStart(false);
        settings.WriteRegistered(true);
        TDM_Data dm;
        AlwaysConnected connection;
        WidgetAccountUi accountUi;
        ServerAccess access(settings, dm, connection, accountUi);
        TCRMainForm window(settings, dm, access);
        accountUi.setMainWindow(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QUrl shown;
        // Records the address the deletion window opens, then closes it with SpeedButton1.
        ModalHelper modal([&shown](QWidget *dialog) {
            if (auto *form = qobject_cast<TCRDelImgRequestForm *>(dialog)) {
                shown = form->address();
                form->findChild<QPushButton *>(QStringLiteral("SpeedButton1"))->click();
            }
        });
        window.action(QStringLiteral("UtilitaDelImmagine"))->trigger();
        QVERIFY(modal.seen());
        QCOMPARE(modal.className(), QStringLiteral("tavix::TCRDelImgRequestForm"));
        // The window must be closed by its own button and not left open.
        QVERIFY(!modal.leftOpen());
        const QString address = shown.toString(QUrl::FullyEncoded);
        // The address names the stored user and carries a token.
        QVERIFY2(address.startsWith(
                     server.baseUrl() +
                     QStringLiteral("cancellazione.php?user=tecnico%40example.it&gettone=")),
                 qPrintable(address));
        // GET on that exact address returns the form, so the service accepts the token.
        QVERIFY(client.get(shown).contains("<form"));
    }
};

int main(int argc, char **argv)
{
    // Qt WebEngine's process-wide setup must happen before the QApplication is constructed.
    prepareWebEngineForTests();
    // A QApplication is needed, as the tests create widgets and web views.
    QApplication app(argc, argv);
    TestImagesE2e test;
    // qExec runs the slots in declaration order, which the shared server state relies on.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_images_e2e.moc"
