// The cards of three points of ROMA printed by the service and merged into one PDF; the batch
// refused whole when the technician is missing, a print fails or a card does not come back.
#include "LoopbackHttpServer.h"
#include "PdfTools.h"
#include "ServiceFixture.h"

#include "core/card/CardBatchPrint.h"
#include "core/card/CardPrintData.h"
#include "core/card/CardPrintRequest.h"
#include "core/service/DMTAFQueryPhp.h"
#include "core/service/Error.h"
#include "core/service/TempFolder.h"
#include "core/settings/CRGestioneRegistro.h"

#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <httplib.h>

using namespace tavix;

namespace {

QString pngFile(const QString &path, QColor colour)
{
    QImage image(QSize(320, 200), QImage::Format_RGB32);
    image.fill(colour);
    image.save(path, "PNG");
    return path;
}

QString pfLabel(const CardRow &row)
{
    return row.foglio + u'/' + row.pf;
}

QString documentOf(const CardRow &row)
{
    return PdfDocumentName(ShownPF(row.pf), row.foglio, row.comune, row.sezione);
}

// Returns the value of the first header line whose name matches case-insensitively within a raw
// header block. The lazy capture with an optional \r drops a CRLF ending. An absent header gives
// an empty string, because captured(1) of a failed match is empty.
QString header(const QByteArray &headers, const char *name)
{
    const QRegularExpression line(QStringLiteral("^%1:\\s*(.*?)\\r?$").arg(QLatin1String(name)),
                                  QRegularExpression::MultilineOption |
                                      QRegularExpression::CaseInsensitiveOption);
    return line.match(QString::fromLatin1(headers)).captured(1);
}

} // namespace

// Prints the same three ROMA points end to end against the fixture service. What initTestCase sets
// up (service, account, uploaded images, the three items) is shared by every test. init restores
// the technician settings and the print base, which single rows of refusedWithoutMergedFile
// change.
class TestCardBatchEndToEnd : public QObject
{
    Q_OBJECT

    ServiceFixture service;
    // Holds the generated PNGs and the copy of one stored card. It lives for the whole test case,
    // so the images stay valid for every test.
    QTemporaryDir files;
    MemoryKeyStore keys;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<TDM_Data> dm;
    // The three points printed in every test. refusedWithoutMergedFile copies it before altering
    // the last item, so the shared list stays intact.
    std::vector<CardBatchItem> triangle;
    // In front of the print pages: passes every request on to the service, except the fetch of
    // the document named here, which it answers "not found".
    QString lostDocument;
    // Takes part only after a test points the print base at it, as the lost-card row does.
    // Otherwise the batch talks to the service directly.
    LoopbackHttpServer printFront{
        [this](const LoopbackHttpServer::Request &r) { return passOn(r); }};

    // Relays each request to the fixture service on loopback with a new httplib client. A POST
    // keeps its body and Content-Type. A connection failure becomes a 502, so the batch sees a
    // failed fetch.
    LoopbackHttpServer::Response passOn(const LoopbackHttpServer::Request &r)
    {
        const QString target = QString::fromLatin1(r.target);
        // The match is a substring test on the raw target, so the name must appear right after
        // "documento=". An empty lostDocument turns the filter off.
        if (!lostDocument.isEmpty() && target.contains(QStringLiteral("documento=") + lostDocument))
            return {404, "non trovato", "text/plain"};
        httplib::Client client("127.0.0.1", service.server.port());
        const std::string path = r.target.toStdString();
        const httplib::Result answer =
            r.method == "POST" ? client.Post(path, r.body.toStdString(),
                                             header(r.headers, "Content-Type").toStdString())
                               : client.Get(path);
        if (!answer)
            return {502, "servizio non raggiunto", "text/plain"};
        return {answer->status, QByteArray::fromStdString(answer->body),
                QByteArray::fromStdString(answer->get_header_value("Content-Type"))};
    }

    // Writes the four technician values the card needs. init calls it before every test because
    // two rows of refusedWithoutMergedFile blank one of them.
    void writeTechnician()
    {
        settings->WriteSetting(setting::kNomeTecnico, u"Geom. Mario Rossi"_qs);
        settings->WriteSetting(setting::kNumIscrizTecnico, u"4321"_qs);
        settings->WriteSetting(setting::kQualificaTecnico, u"GEOMETRA"_qs);
        settings->WriteSetting(setting::kProvTecnico, u"RM"_qs);
    }

    // Fetches one point's stored card from the service, writes it to una.pdf and counts its pages.
    // It returns -1 if the file cannot be opened. The same file is overwritten on each call.
    int pagesOfStoredCard(const CardRow &row)
    {
        const QString path = files.filePath(u"una.pdf"_qs);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return -1;
        file.write(FetchPrintedCardBytes(dm->session(), documentOf(row)));
        file.close();
        return pdfPageCount(path);
    }

    // Snapshot of the files in the temporary folder. Tests compare it before and after a batch to
    // prove the downloaded images were removed, on success and on refusal alike.
    static QStringList scratchFiles() { return QDir(TempFolder()).entryList(QDir::Files); }

private slots:
    void initTestCase()
    {
        // Skips the whole test case, not one test, because every check reads PDFs back.
        if (!havePdfTools())
            QSKIP("pdftotext and pdfinfo (poppler-utils) are needed to read the cards back");
        QString error;
        QVERIFY2(service.start(&error), qPrintable(error));
        settings = std::make_unique<SettingsStore>(keys);
        storeTestAccount(*settings);
        dm = std::make_unique<TDM_Data>();
        dm->session().setAccount(QString::fromUtf8(TafServerProcess::kUser),
                                 QString::fromUtf8(TafServerProcess::kPassword));

        // Three points of ROMA: the first with photograph and map extract, the second with a
        // photograph alone, the third without images.
        ResultTable roma = dm->QueryTafByComune(u"ROMA"_qs).takeRows();
        // At least three rows are needed because the loop takes the first three as the batch.
        QVERIFY(roma.rowCount() >= 3);
        for (int row = 0; row < 3; ++row)
            triangle.push_back({CardRowAt(roma, row), u"ROMA"_qs});
        // The first point gets a red photograph and a white map extract. The second reuses the
        // same photograph file with no second image. The third gets no upload. In the four-slot
        // list these fill positions 1 and 2, with 0 and 3 left empty.
        const std::array<QString, 2> imagesOf[] = {
            {pngFile(files.filePath(u"foto.png"_qs), QColor(200, 60, 40)),
             pngFile(files.filePath(u"emp.png"_qs), Qt::white)},
            {files.filePath(u"foto.png"_qs), QString()}};
        for (int i = 0; i < 2; ++i) {
            const CardRow &p = triangle[size_t(i)].point;
            // An empty answer means the service accepted the upload.
            QCOMPARE(dm->UploadImages(dm->session().user(), p.comune, p.sezione, p.foglio, p.pf,
                                      {QString(), imagesOf[i][0], imagesOf[i][1], QString()}),
                     QString());
        }
    }

    void init()
    {
        writeTechnician();
        lostDocument.clear();
        // Points prints back at the service itself, undoing the redirect to printFront made by the
        // lost-card row.
        dm->session().setPrintBase(service.printBase());
    }

    void threeCardsInOnePdf()
    {
        QTemporaryDir out;
        const QStringList scratch = scratchFiles();
        const qsizetype recorded = dm->session().printedCards().size();
        // The merged PDF must be written into out, which the first check asserts.
        const CardBatchResult result = printCardsAsOnePdf(*dm, *settings, triangle, out.path());

        QCOMPARE(QFileInfo(result.pdfPath).absolutePath(), QDir(out.path()).absolutePath());
        const QString second = pfLabel(triangle[1].point), third = pfLabel(triangle[2].point);
        // These exact notes in this order: the second point lacks a map extract and altimetric
        // references, and the third lacks photograph and map extract. The first point adds none.
        // Joining both lists makes order and count part of the comparison.
        const QStringList expected{u"PF "_qs + second + u": estratto di mappa mancante"_qs,
                                   u"PF "_qs + second + u": riferimenti altimetrici mancanti"_qs,
                                   u"PF "_qs + third + u": fotografia mancante"_qs,
                                   u"PF "_qs + third + u": estratto di mappa mancante"_qs};
        QCOMPARE(result.notes.join(u'\n'), expected.join(u'\n'));
        // The merged page count must equal the sum of the three stored cards' pages, so no page is
        // lost or repeated. The lower bound of 3 rules out every card being empty or unreadable,
        // since a failed read counts -1.
        int pages = 0;
        for (const CardBatchItem &item : triangle)
            pages += pagesOfStoredCard(item.point);
        QVERIFY(pages >= 3);
        QCOMPARE(pdfPageCount(result.pdfPath), pages);

        const QString text = pdfText(result.pdfPath);
        // Each search starts where the previous code was found, which proves the cards appear in
        // the batch's order.
        qsizetype at = 0;
        for (const CardBatchItem &item : triangle) {
            const CardRow &p = item.point;
            const QString code = u"PF"_qs + ShownPF(p.pf) + u'/' + p.foglio + u'/' + p.comune;
            at = text.indexOf(code, at);
            QVERIFY2(at >= 0, qPrintable(code + u" in order in\n"_qs + text));
        }
        QVERIFY(text.contains(u"GEOM. MARIO ROSSI"_qs)); // the card's capitals
        QVERIFY(text.contains(u"4321"_qs));

        // Only entries added by this run are checked: three, one per point, in batch order.
        const QStringList printed = dm->session().printedCards().mid(recorded);
        QCOMPARE(printed.size(), 3);
        for (int i = 0; i < 3; ++i) {
            const CardRow &p = triangle[size_t(i)].point;
            QCOMPARE(printed[i], PrintedCardEntry(ShownPF(p.pf), p.foglio, p.comune));
        }
        QCOMPARE(scratchFiles(), scratch); // the downloaded images are gone
    }

    // printedBefore is how many printed-card entries a refused batch still adds. It is 0 when a
    // missing technician value stops the batch before any print. It is 2 when only the third point
    // fails.
    void refusedWithoutMergedFile_data()
    {
        QTest::addColumn<QString>("blankSetting");
        QTest::addColumn<bool>("unknownPoint");
        QTest::addColumn<bool>("lostCard");
        QTest::addColumn<QString>("message"); // %1: the third PF
        QTest::addColumn<int>("printedBefore");
        QTest::newRow("no technician's name")
            << setting::kNomeTecnico << false << false << "Nome del tecnico obbligatorio" << 0;
        QTest::newRow("no register number")
            << setting::kNumIscrizTecnico << false << false
            << "Il numero dell'albo del tecnico è obbligatorio: inserirlo nel relativo archivio"
            << 0;
        QTest::newRow("a point the archive lacks")
            << QString() << true << false
            << "Stampa della scheda del PF %1 non riuscita: Punto fiduciale" << 2;
        QTest::newRow("a card that does not come back")
            << QString() << false << true << "Impossibile scaricare la scheda del PF %1: " << 2;
    }
    void refusedWithoutMergedFile()
    {
        QFETCH(QString, blankSetting);
        QFETCH(bool, unknownPoint);
        QFETCH(bool, lostCard);
        QFETCH(QString, message);
        QFETCH(int, printedBefore);
        // An empty blankSetting leaves all four technician values set, as init wrote them.
        if (!blankSetting.isEmpty())
            settings->WriteSetting(blankSetting, QString());
        std::vector<CardBatchItem> items = triangle;
        if (unknownPoint)
            items.back().point.foglio = u"9999"_qs;
        if (lostCard) {
            // Sends card fetches through printFront, which answers 404 for the last point's
            // document only. The first two cards still come back.
            lostDocument = documentOf(items.back().point);
            dm->session().setPrintBase(printFront.url(u"stampe/"_qs).toString());
        }
        QTemporaryDir out;
        const QStringList scratch = scratchFiles();
        const qsizetype recorded = dm->session().printedCards().size();
        // Reaching QFAIL means the batch returned a result. The error text must start with the
        // row's message, with %1 replaced by the last point's label. startsWith is used because
        // the lost-card message carries more detail after the colon.
        try {
            printCardsAsOnePdf(*dm, *settings, items, out.path());
            QFAIL("merged");
        } catch (const Error &e) {
            const QString expected =
                message.contains(u"%1"_qs) ? message.arg(pfLabel(items.back().point)) : message;
            QVERIFY2(e.text().startsWith(expected), qPrintable(e.text()));
        }
        // No merged or partial file may be left in the output folder.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
        QCOMPARE(dm->session().printedCards().size() - recorded, printedBefore);
        QCOMPARE(scratchFiles(), scratch);
    }
};

QTEST_MAIN(TestCardBatchEndToEnd)
#include "tst_cardbatch_e2e.moc"
