// The PF card against the archive service: opened from the main window with its photograph,
// printed in both layouts as HTML and PDF, the documents fetched back and read.
#include "ModalHelper.h"
#include "RecordingNotifier.h"
#include "ServiceFixture.h"

#include "core/account/Connection.h"
#include "core/account/ServerAccess.h"
#include "core/card/CardPrintData.h"
#include "core/card/ShellOpen.h"
#include "core/service/DMTAFQueryPhp.h"
#include "core/service/Error.h"
#include "core/service/MultipartForm.h"
#include "core/service/ServiceConstants.h"
#include "core/service/TempFolder.h"
#include "core/settings/CRGestioneRegistro.h"
#include "core/settings/ReferenceLists.h"
#include "ui/account/WidgetAccountUi.h"
#include "ui/card/CRSchedaPF.h"
#include "ui/card/CardImageView.h"
#include "ui/controls/CRAttendere.h"
#include "ui/mainwin/CRMain.h"
#include "ui/mainwin/TafDBGrid.h"

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sqlite3.h>

using namespace tavix;

namespace {

// Fills an image of the given size with one colour and saves it as PNG; the path is returned so
// calls can sit inside the upload list.
QString pngFile(const QString &path, QColor colour, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    image.save(path, "PNG");
    return path;
}

// The text of a PDF, as poppler reads it.
QString pdfText(const QByteArray &pdf)
{
    // The folder and the file last until the function returns, after pdftotext has finished with
    // them.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("scheda.pdf")));
    // An empty text makes every later contains() check fail, and the empty text shows as the
    // message.
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(pdf);
    file.close();
    QProcess tool;
    // -layout keeps the page's line layout, and "-" sends the text to standard output.
    tool.start(QStringLiteral("pdftotext"),
               {QStringLiteral("-layout"), file.fileName(), QStringLiteral("-")});
    // pdftotext gets up to 20 seconds; past that the text is empty.
    if (!tool.waitForFinished(20000))
        return {};
    return QString::fromUtf8(tool.readAllStandardOutput());
}

// Counts the rows of schede_stampate for one printed-card entry. It gives -1 when the database
// cannot be opened, so a failed read never equals before + 1.
int printedCardsOf(const QString &database, const QString &entry)
{
    sqlite3 *db = nullptr;
    int count = -1;
    if (sqlite3_open_v2(database.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt *q = nullptr;
        sqlite3_prepare_v2(db, "SELECT count(*) FROM schede_stampate WHERE punto = ?1", -1, &q,
                           nullptr);
        const QByteArray text = entry.toUtf8();
        sqlite3_bind_text(q, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(q) == SQLITE_ROW)
            count = sqlite3_column_int(q, 0);
        sqlite3_finalize(q);
    }
    sqlite3_close(db);
    return count;
}

} // namespace

// Follows one archive point through the card: initTestCase uploads its images, one test drives a
// card built by hand, and two tests open the card from the main window, one with the service
// reachable and one without.
class TestSchedaPFEndToEnd : public QObject
{
    Q_OBJECT

    ServiceFixture service;
    // Holds the PNG files made for the upload.
    QTemporaryDir files;
    // settings is built on keys in writeSettings.
    MemoryKeyStore keys;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<TDM_Data> dm;
    // The first ROMA row of the archive, set in initTestCase and used by every test.
    CardRow point;

    QString printBase() const { return service.printBase(); }

    void writeSettings()
    {
        // keys is replaced before the store that refers to it is made.
        keys = MemoryKeyStore();
        settings = std::make_unique<SettingsStore>(keys);
        storeTestAccount(*settings);
        settings->WriteSetting(setting::kProvinciaDefault, u"ROMA"_qs);
        settings->WriteSetting(setting::kComuneDefault, u"ROMA"_qs);
        // The technician's name and registration number written here are the texts the PDF checks
        // look for.
        settings->WriteSetting(setting::kNomeTecnico, u"GEOM. MARIO ROSSI"_qs);
        settings->WriteSetting(setting::kNumIscrizTecnico, u"4321"_qs);
        settings->WriteSetting(setting::kQualificaTecnico, u"GEOMETRA"_qs);
        settings->WriteSetting(setting::kProvTecnico, u"RM"_qs);
    }

    // Reads a URL through the session, with the account set in initTestCase.
    QByteArray fetch(const QUrl &url) { return dm->session().Get(url); }
    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        // Empty when the file cannot be read.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(service.start(&error), qPrintable(error));
        writeSettings();
        dm = std::make_unique<TDM_Data>();
        // The server's preloaded account, used for both uploads and prints.
        dm->session().setAccount(QString::fromUtf8(TafServerProcess::kUser),
                                 QString::fromUtf8(TafServerProcess::kPassword));
        dm->session().setPrintBase(printBase());

        // The first point of ROMA gets a photograph and a map extract.
        ResultTable roma = dm->QueryTafByComune(u"ROMA"_qs).takeRows();
        QVERIFY(roma.rowCount() > 0);
        point = CardRowAt(roma, 0);
        // Four image slots: the first and last stay empty, the second is a red 500×210 photograph
        // and the third a white 260×170 map extract.
        const QString answer = dm->UploadImages(
            dm->session().user(), point.comune, point.sezione, point.foglio, point.pf,
            {QString(), pngFile(files.filePath(u"foto.png"_qs), QColor(200, 60, 40), {500, 210}),
             pngFile(files.filePath(u"emp.png"_qs), Qt::white, {260, 170}), QString()});
        // The test takes an empty answer as success.
        QCOMPARE(answer, QString());
    }

    // Each test counts the documents it opens from zero.
    void init() { service.opened.clear(); }

    void printsBothLayoutsInBothFormats()
    {
        SchedaPFContext context{*settings, *dm, [] { return true; }, {}, {}};
        // A reference, so it follows the entries that later prints add.
        const QStringList &printed = dm->session().printedCards();
        auto owned = std::make_unique<TSchedaPFForm>(std::move(context));
        TSchedaPFForm &card = *owned;
        card.SetPoint(point, u"ROMA"_qs);
        card.show();
        const QStringList downloaded = card.Images.ownedFiles();
        QCOMPARE(downloaded.size(), 2); // photograph and map extract
        auto *view = card.findChild<CardImageView *>(u"Image"_qs);
        QVERIFY(view->hasImage());
        // The pixel at (10, 10) has the uploaded photograph's colour, so the view shows that image
        // and not the map extract.
        QCOMPARE(view->image().pixelColor(10, 10), QColor(200, 60, 40));

        auto *norma = card.findChild<QRadioButton *>(u"SchedaNorma_RB"_qs);
        auto *pregeo = card.findChild<QRadioButton *>(u"SchedaPregeo_RB"_qs);
        // A sportello text; the checks below require it in the PREGEO layout only.
        card.findChild<QLineEdit *>(u"EditSportello"_qs)->setText(u"ROMA EUR"_qs);
        // The standard layout first, then PREGEO, each as PDF and then HTML: four documents and
        // four printed entries.
        for (QRadioButton *layout : {norma, pregeo}) {
            layout->click();
            card.findChild<QPushButton *>(u"PDF_BT"_qs)->click();
            card.findChild<QPushButton *>(u"StampaBT"_qs)->click();
        }
        const QString shown = ShownPF(point.pf);
        // Both layouts write under the same two names, so a later print in a format replaces the
        // earlier one.
        const QString pdfName = PdfDocumentName(shown, point.foglio, point.comune, point.sezione);
        const QString htmlName = HtmlDocumentName(shown, point.foglio, point.comune, point.sezione);
        // Each document is fetched with the account and opened as a local copy.
        QCOMPARE(service.opened.size(), 4);
        // In the order opened, the PDF comes first and the HTML second.
        QCOMPARE(service.openedFiles().at(0), TempFolder() + pdfName);
        QCOMPARE(service.openedFiles().at(1), TempFolder() + htmlName);
        QCOMPARE(printed.size(), 4);
        // Each print adds an entry, and the first one is the standard PDF's.
        QCOMPARE(printed.first(), PrintedCardEntry(shown, point.foglio, point.comune));

        // The last of each format is the PREGEO layout; the standard one is printed again to
        // read both.
        const QString code =
            u"PF"_qs + shown + u'/' + point.foglio + u'/' + point.comune + point.sezione;
        for (QRadioButton *layout : {pregeo, norma}) {
            // The files still hold the PREGEO documents from the first loop, so the standard
            // layout is printed again before it is read.
            if (layout == norma) {
                layout->click();
                card.findChild<QPushButton *>(u"PDF_BT"_qs)->click();
                card.findChild<QPushButton *>(u"StampaBT"_qs)->click();
            }
            const QString text = pdfText(readFile(TempFolder() + pdfName));
            QVERIFY2(text.contains(code), qPrintable(text));
            QVERIFY(text.contains(u"ROMA"_qs));
            // Only the first 20 characters are checked, and in the HTML they appear escaped.
            QVERIFY(text.contains(point.rifPlanim.left(20)));
            QVERIFY(text.contains(u"GEOM. MARIO ROSSI"_qs));
            QVERIFY(text.contains(u"4321"_qs));
            // The sportello and the auxiliary section appear in the PREGEO layout only.
            QCOMPARE(text.contains(u"ROMA EUR"_qs), layout == pregeo);
            QCOMPARE(text.contains(u"INFORMAZIONE AUSILIARIA"_qs), layout == pregeo);

            const QString html = QString::fromUtf8(readFile(TempFolder() + htmlName));
            QVERIFY(html.contains(code));
            QVERIFY(html.contains(point.rifPlanim.left(20).toHtmlEscaped()));
            QVERIFY(html.contains(u"data:image/png;base64,"_qs)); // the photograph from the store
            QVERIFY(html.contains(u"@media print"_qs));
            QCOMPARE(html.contains(u"ROMA EUR"_qs), layout == pregeo);
        }

        // Nothing of it at the address an older program opened.
        QVERIFY_THROWS_EXCEPTION(Error, fetch(QUrl(printBase() + pdfName)));

        owned.reset(); // the card goes: its downloads with it
        // Every downloaded file must have been removed.
        for (const QString &file : downloaded)
            QVERIFY2(!QFile::exists(file), qPrintable(file));
    }

    void theServiceRefusesBadFields_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("fronte");
        QTest::addColumn<QString>("message");
        // sound holds 31 values, the count that the one-short row's message names; four more
        // separators give the full 35, and five give one too many.
        const QString sound =
            PackFields({"01", "0120", "H501", "03", "ROMA", "ROMA", "", "0", "1"}) +
            kFieldSeparator.repeated(22);
        // All 35 values are present, so only the password is at fault.
        QTest::newRow("wrong password")
            << "pdf_crea.php"
            << "sbagliata" << sound + kFieldSeparator.repeated(4)
            << "Utente non riconosciuto: impossibile produrre la scheda";
        QTest::newRow("one value short")
            << "pdf_crea.php"
            << "" << sound
            << "Dati della scheda non validi: il campo DatiFronte contiene 31 valori invece di 35";
        QTest::newRow("one value too many")
            << "pdf_crea.php"
            << "" << sound + kFieldSeparator.repeated(5)
            << "Dati della scheda non validi: il campo DatiFronte contiene piu' di 35 valori "
               "(un testo della scheda contiene forse la sequenza \"-!-\")";
        QTest::newRow("no final separator")
            << "pdf_crea.php"
            << "" << sound + kFieldSeparator.repeated(3) + u"x-!-y"_qs
            << "Dati della scheda non validi: il campo DatiFronte non termina con il separatore "
               "dei valori";
        QTest::newRow("a path for a sheet")
            << "pdf_crea.php"
            << "" << PackFields({"01", "../x", "H501"}) + kFieldSeparator.repeated(32)
            << "Dati della scheda non validi: foglio \"../x\" non nella forma di quattro caratteri";
        QTest::newRow("a point not in the archive")
            << "pdf_crea.php"
            << "" << PackFields({"01", "0999", "H501"}) + kFieldSeparator.repeated(32)
            << "Punto fiduciale PF01/0999/H501 non presente in archivio";
        QTest::newRow("front without back")
            << "stampa_scheda.php"
            << "" << sound << "Dati della scheda mancanti: campo DatiRetro assente o vuoto";
    }
    void theServiceRefusesBadFields()
    {
        QFETCH(QString, page);
        QFETCH(QString, password);
        QFETCH(QString, fronte);
        MultipartForm form;
        form.addText(u"user"_qs, QString::fromUtf8(TafServerProcess::kUser));
        // An empty password column stands for the right password.
        form.addText(u"pwd"_qs, password.isEmpty() ? QString::fromUtf8(TafServerProcess::kPassword)
                                                   : password);
        form.addText(u"DatiFronte"_qs, fronte);
        // Post returns the service's reply, which must equal the row's message.
        QTEST(dm->session().Post(printBase() + page, form), "message");
    }

    void doubleClickOpensTheCardAndTheReportReachesTheService()
    {
        AlwaysConnected always;
        WidgetAccountUi ui;
        TDM_Data data;
        ServerAccess access(*settings, data, always, ui);
        auto window = std::make_unique<TCRMainForm>(*settings, data, access);
        window->resize(1200, 700);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Shows the grid for the default comune; its first row is the point that got images in
        // initTestCase.
        window->action(u"SelComune_Action"_qs)->trigger();
        auto *grid = window->findChild<TafDBGrid *>(u"TAF_DBGrid"_qs);
        QVERIFY(grid->isVisible());
        grid->setCurrentIndex(grid->model()->index(0, 0));

        bool photographShown = false;
        QString nome;
        // Runs when the card opens modally: it prints a PDF, then closes the card with OK.
        ModalHelper modal([&](QWidget *card) {
            // The images are downloaded under a wait window.
            QTRY_VERIFY_WITH_TIMEOUT(!card->findChild<TAttendereForm *>(), ModalHelper::kBoundMs);
            photographShown = card->findChild<CardImageView *>(u"Image"_qs)->hasImage();
            nome = card->findChild<QLabel *>(u"NomePanel"_qs)->text();
            card->findChild<QPushButton *>(u"PDF_BT"_qs)->click();
            card->findChild<QPushButton *>(u"OkBT"_qs)->click();
        });
        // Returns once the card has been closed.
        emit grid->cardRequested();
        QVERIFY(modal.seen());
        QCOMPARE(modal.className(), u"tavix::TSchedaPFForm"_qs);
        QVERIFY(photographShown);
        QCOMPARE(nome, u"ROMA"_qs);
        const QString entry = PrintedCardEntry(ShownPF(point.pf), point.foglio, point.comune);
        // The single PDF leaves exactly one printed entry.
        QCOMPARE(data.session().printedCards(), QStringList{entry});

        // Counted after the card has closed but before the window closes, so the later increase
        // shows that the report is sent when the main window closes.
        const int before = printedCardsOf(service.server.databasePath(), entry);
        window->close();
        QCOMPARE(printedCardsOf(service.server.databasePath(), entry), before + 1);
    }

    void aFailedComuneLookupOpensNoCard()
    {
        AlwaysConnected always;
        WidgetAccountUi ui;
        TDM_Data data;
        ServerAccess access(*settings, data, always, ui);
        auto window = std::make_unique<TCRMainForm>(*settings, data, access);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->action(u"SelComune_Action"_qs)->trigger();
        auto *grid = window->findChild<TafDBGrid *>(u"TAF_DBGrid"_qs);
        QVERIFY(grid->isVisible());

        // The service goes away once the points are shown: the comune's name cannot be had.
        setServiceBaseOverride(u"http://127.0.0.1:1/"_qs);
        // Collects the failed-load notices raised while the card is requested.
        RecordingNotifier failedLoads;
        QStringList boxes;
        bool cardOpened = false;
        QTimer watch;
        // Polled every 20 ms because the request runs its own modal loops. A card is closed with
        // done(2) and noted; any other box is read and answered with Return.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible())
                return;
            if (qobject_cast<TSchedaPFForm *>(modal)) {
                cardOpened = true;
                static_cast<QDialog *>(modal)->done(2);
                return;
            }
            boxes << ModalHelper::textOf(modal);
            ModalHelper::pressKey(modal, Qt::Key_Return);
        });
        // Started before the request, because the emit returns only once the opening has ended.
        watch.start(20);
        emit grid->cardRequested();
        watch.stop();
        // Restored at once, so later steps and tests reach the service again.
        setServiceBaseOverride(service.baseUrl());

        QVERIFY(!cardOpened);
        // The failed query is reported through the notifier, not as a box.
        QCOMPARE(failedLoads.messages, QStringList{u"Errore|Interrogazione fallita"_qs});
        QCOMPARE(boxes.size(), 1); // then the error that ends the opening
        QVERIFY(!boxes.first().isEmpty());
        // With no card opened, nothing was printed.
        QVERIFY(data.session().printedCards().isEmpty());
    }
};

QTEST_MAIN(TestSchedaPFEndToEnd)
#include "tst_schedapf_e2e.moc"
