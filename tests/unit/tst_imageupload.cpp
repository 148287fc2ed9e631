/*
 * Tests CardImageFlows' image submission, association and replacement against a LoopbackHttpServer
 * that returns queued reply texts and records each request. A ScriptedCardImagesUi plays the user:
 * it gives scripted answers, a chosen file and a reason, and records each message, wait and
 * prompt. init() rebuilds the server, the temporary folder, the UI script and the gate before
 * every test. flows() builds a fresh CardImageFlows over that shared ui, a counting gate and data,
 * so everything carried from one call to the next lives in the CardImages and in the files under
 * folder(). Multipart bodies are picked apart by partsOf so field order and content can be
 * compared. An empty reply means a kind went through; any other text is taken as the service's
 * refusal.
 */
#include "LoopbackHttpServer.h"
#include "ScriptedCardImagesUi.h"

#include "core/card/ImageUpload.h"
#include "core/service/DMTAFQueryPhp.h"
#include "core/service/Error.h"
#include "core/service/ServiceConstants.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <deque>
#include <memory>

using namespace tavix;

namespace {

// The parts of a multipart body: name and content, in order.
QList<std::pair<QByteArray, QByteArray>> partsOf(const QByteArray &body)
{
    QList<std::pair<QByteArray, QByteArray>> parts;
    // The first line of the body is the boundary delimiter, and each part starts right after it
    // and its CRLF.
    const QByteArray boundary = body.left(body.indexOf("\r\n"));
    qsizetype at = boundary.size() + 2;
    while (at < body.size()) {
        const qsizetype headEnd = body.indexOf("\r\n\r\n", at);
        // A part's content ends at the next CRLF followed by the delimiter; if no head or
        // delimiter follows, the loop stops. For "--B\r\n...name=\"pf\"\r\n\r\n05\r\n--B--", the
        // result is the single pair pf and 05.
        const qsizetype end = body.indexOf("\r\n" + boundary, headEnd);
        if (headEnd < 0 || end < 0)
            break;
        const QByteArray head = body.mid(at, headEnd - at);
        const qsizetype name = head.indexOf("name=\"") + 6;
        parts.append({head.mid(name, head.indexOf('"', name) - name),
                      body.mid(headEnd + 4, end - headEnd - 4)});
        // Steps over the CRLF, the delimiter and the two characters after it, which land on the
        // next part's head, or at the end after the closing "--".
        at = end + 2 + boundary.size() + 2;
    }
    return parts;
}

// The one non-empty file part of an upload, name and content (the password follows it).
std::pair<QByteArray, QByteArray> filePartOf(const LoopbackHttpServer::Request &request)
{
    for (const auto &part : partsOf(request.body)) {
        if (part.first.startsWith("file_") && !part.second.isEmpty())
            return part;
    }
    return {};
}

QByteArray fileFieldOf(const LoopbackHttpServer::Request &request)
{
    return filePartOf(request).first;
}

QByteArray fileContentOf(const LoopbackHttpServer::Request &request)
{
    return filePartOf(request).second;
}

// The text the first question of a submission must start with.
const QString kWarning =
    QStringLiteral("Si ribadisce che l'associazione delle immagini è definitiva");

} // namespace

class TestImageUpload : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup() { setServiceBaseOverride(QString()); }

    void submitEveryReplyCounts_data();
    void submitEveryReplyCounts();
    void submitRetriesWhatFailedWithoutConvertingAgain();
    void submitStopsWhereTheGateRefuses();
    void submitNoToTheWarningKeepsEverything();
    void auxiliaryKeepsItsFormOnTheCardOfTheRegulations();
    void associateChoosesAPendingImage();
    void associateOnAKindWithAnImageAsksForItsReplacement();
    void replacementSendsItsPartsInOrder();
    void replacementStopsWhenTheUserDoesNotGoOn_data();
    void replacementStopsWhenTheUserDoesNotGoOn();
    void reasonTextEndsEveryLine_data();
    void reasonTextEndsEveryLine();

private:
    QString picture(const QString &name, QSize size = QSize(800, 400));
    // The gate counts each call and then defers to gateAnswer, so a test can swap its answers and
    // still see how many times it was asked.
    CardImageFlows flows()
    {
        return CardImageFlows(
            ui,
            [this] {
                ++gateCalls;
                return gateAnswer();
            },
            data);
    }

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<LoopbackHttpServer> server;
    std::deque<QByteArray> replies; // one per request; empty when none left
    ScriptedCardImagesUi ui;
    // Shared by every flows() call; init() sets the account on its session, and the replacement
    // test expects it as the user and pwd parts.
    TDM_Data data;
    std::function<bool()> gateAnswer;
    int gateCalls = 0;
    // The upload sends the fourth value, "5", as held, while the replacement sends the fifth,
    // "05", as its pf part.
    const CardPoint point{QStringLiteral("H501"), QString(), QStringLiteral("0120"),
                          QStringLiteral("5"), QStringLiteral("05")};
    // Ends in '/' so converted names such as esam can be appended directly.
    QString folder() const { return dir->path() + u'/'; }
};

void TestImageUpload::init()
{
    dir = std::make_unique<QTemporaryDir>();
    replies.clear();
    // Each request takes the next queued reply; once the queue is empty, the body stays empty,
    // which the flows read as success.
    server = std::make_unique<LoopbackHttpServer>([this](const LoopbackHttpServer::Request &) {
        LoopbackHttpServer::Response response;
        response.contentType = "text/plain";
        if (!replies.empty()) {
            response.body = replies.front();
            replies.pop_front();
        }
        return response;
    });
    setServiceBaseOverride(server->url().toString());
    data.session().setAccount(QStringLiteral("geo@studio.it"), QStringLiteral("segreta"));
    ui = ScriptedCardImagesUi();
    // A single scripted answer for the first question; tests that need a different answer or more
    // questions overwrite it.
    ui.answers = {6};
    gateAnswer = [] { return true; };
    gateCalls = 0;
}

QString TestImageUpload::picture(const QString &name, QSize size)
{
    // A solid-colour image of the given size, saved in the format QImage::save picks from the
    // file's extension.
    QImage image(size, QImage::Format_RGB32);
    image.fill(qRgb(90, 140, 60));
    const QString path = dir->filePath(name);
    image.save(path);
    return path;
}

// Two kinds pending; each reply counts, whatever its place.
void TestImageUpload::submitEveryReplyCounts_data()
{
    // Replies are queued in request order: the monograph is sent first, then the photograph.
    QTest::addColumn<QByteArray>("first");  // reply to the monograph
    QTest::addColumn<QByteArray>("second"); // reply to the photograph
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("error"); // shown under "ERRORE"; empty for none

    QTest::newRow("both succeed") << QByteArray() << QByteArray() << true << QString();
    QTest::newRow("the second fails") << QByteArray() << QByteArray("Formato non valido") << false
                                      << QStringLiteral("Fotografia: Formato non valido");
    // The reply is trimmed before it is shown: "Punto inesistente\r\n" appears as "Particolari:
    // Punto inesistente".
    QTest::newRow("a failure before a success")
        << QByteArray("Punto inesistente\r\n") << QByteArray() << false
        << QStringLiteral("Particolari: Punto inesistente");
    // With several failures, each line is the kind's label and its reply, joined by CRLF.
    QTest::newRow("both fail") << QByteArray("Uno") << QByteArray("Due") << false
                               << QStringLiteral("Particolari: Uno\r\nFotografia: Due");
}

void TestImageUpload::submitEveryReplyCounts()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(bool, result);
    QFETCH(QString, error);
    replies = {first, second};
    CardImages images;
    images[ImageKind::DetailMonograph].pending = picture(QStringLiteral("particolari.png"));
    images[ImageKind::Photograph].pending = picture(QStringLiteral("foto.jpg"));

    QCOMPARE(flows().SubmitImages(images, point, true, folder()), result);

    QCOMPARE(server->requests.size(), 2);
    // The monograph goes out as file_planim and the photograph as file_altim, in that order.
    QCOMPARE(fileFieldOf(server->requests[0]), QByteArray("file_planim"));
    QCOMPARE(fileFieldOf(server->requests[1]), QByteArray("file_altim"));
    QCOMPARE(partsOf(server->requests[0].body).value(4).second, QByteArray("5")); // the PF as held
    // The gate is asked once for each kind before it is sent.
    QCOMPARE(gateCalls, 2);
    QVERIFY(ui.shown.first().text.startsWith(kWarning));
    QCOMPARE(ui.shown.first().flags, 52);
    // A single wait is shown for the whole submission, and it is closed again by the end.
    QCOMPARE(ui.waits.size(), 1);
    QCOMPARE(ui.openWaits, 0);
    if (error.isEmpty()) {
        QCOMPARE(ui.shown.size(), 1);
    } else {
        QCOMPARE(ui.shown.size(), 2);
        QCOMPARE(ui.shown.last().text, error);
        QCOMPARE(ui.shown.last().caption, QStringLiteral("ERRORE"));
        QCOMPARE(ui.shown.last().flags, 16);
    }
    // A kind that went through is downloaded (the converted file); one that failed stays pending.
    const QString converted[2] = {folder() + QStringLiteral("esam"),
                                  folder() + QStringLiteral("esaf")};
    const QByteArray replyOf[2] = {first, second};
    for (int k = 0; k < 2; ++k) {
        const bool sent = replyOf[k].trimmed().isEmpty();
        QCOMPARE(images[kImageKinds[size_t(k)]].downloaded, sent ? converted[k] : QString());
        QCOMPARE(images[kImageKinds[size_t(k)]].pending, sent ? QString() : converted[k]);
        // Either way the converted file is the card's, not the user's.
        QVERIFY(images[kImageKinds[size_t(k)]].ownedByCard);
    }
}

void TestImageUpload::submitRetriesWhatFailedWithoutConvertingAgain()
{
    replies = {"Servizio occupato"};
    CardImages images;
    images[ImageKind::MapExtract].pending = picture(QStringLiteral("estratto.bmp"));
    QVERIFY(!flows().SubmitImages(images, point, true, folder()));
    QCOMPARE(ui.shown.last().text,
             QStringLiteral("Servizio occupato")); // one kind: the reply alone
    const QString converted = images[ImageKind::MapExtract].pending;
    QCOMPARE(converted, folder() + QStringLiteral("esae"));
    QCOMPARE(images.ownedFiles(), QStringList{converted}); // the card's to delete, not the user's

    // The converted file is what is sent again, as it is.
    QFile::remove(dir->filePath(QStringLiteral("estratto.bmp")));
    // The retry asks the warning question again, so a fresh answer is scripted.
    ui.answers = {6};
    QVERIFY(flows().SubmitImages(images, point, true, folder()));
    QCOMPARE(images[ImageKind::MapExtract].downloaded, converted);
    // The source was deleted before the retry, so identical contents show that the converted file
    // was sent again without a second conversion.
    QCOMPARE(fileContentOf(server->requests[0]), fileContentOf(server->requests[1]));
}

void TestImageUpload::submitStopsWhereTheGateRefuses()
{
    // The gate lets the monograph through, then refuses: nothing more is sent, and what is
    // left stays pending without a message of its own (the gate has spoken).
    int calls = 0;
    // True on the first call only: the monograph passes and the second kind is refused.
    gateAnswer = [&calls] { return ++calls == 1; };
    CardImages images;
    images[ImageKind::DetailMonograph].pending = picture(QStringLiteral("a.png"));
    images[ImageKind::Photograph].pending = picture(QStringLiteral("b.png"));
    images[ImageKind::AuxiliaryInfo].pending = picture(QStringLiteral("c.png"));
    QVERIFY(!flows().SubmitImages(images, point, true, folder()));
    QCOMPARE(server->requests.size(), 1);
    // Two gate calls but one request: the refused kind is never sent, and the third kind is not
    // reached.
    QCOMPARE(gateCalls, 2);
    QVERIFY(!images[ImageKind::DetailMonograph].downloaded.isEmpty());
    QVERIFY(!images[ImageKind::Photograph].pending.isEmpty() &&
            !images[ImageKind::AuxiliaryInfo].pending.isEmpty());
    QCOMPARE(ui.shown.size(), 1);
    QCOMPARE(ui.openWaits, 0);
}

void TestImageUpload::submitNoToTheWarningKeepsEverything()
{
    // A different scripted answer declines the warning, so nothing below is converted or sent.
    ui.answers = {7};
    CardImages images;
    const QString chosen = picture(QStringLiteral("foto.png"));
    images[ImageKind::Photograph].pending = chosen;
    QVERIFY(!flows().SubmitImages(images, point, true, folder()));
    QCOMPARE(images[ImageKind::Photograph].pending, chosen);
    QVERIFY(!images[ImageKind::Photograph].ownedByCard);
    QVERIFY(server->requests.isEmpty());
    QCOMPARE(gateCalls, 0);
    QVERIFY(ui.waits.isEmpty());
    // No converted file was made for the photograph.
    QVERIFY(!QFile::exists(folder() + QStringLiteral("esaf")));

    // Nothing pending: true at once, without a question.
    CardImages none;
    ui.shown.clear();
    QVERIFY(flows().SubmitImages(none, point, true, folder()));
    QVERIFY(ui.shown.isEmpty());
}

void TestImageUpload::auxiliaryKeepsItsFormOnTheCardOfTheRegulations()
{
    const QString chosen = picture(QStringLiteral("info.png"), QSize(100, 700));
    QFile source(chosen);
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QByteArray original = source.readAll();

    CardImages images;
    images[ImageKind::AuxiliaryInfo].pending = chosen;
    // With false, the chosen file is sent as is: the request carries its original bytes in base64,
    // and downloaded points at the user's own file.
    QVERIFY(flows().SubmitImages(images, point, false, folder()));
    QCOMPARE(images[ImageKind::AuxiliaryInfo].downloaded,
             chosen); // the user's own file, never deleted by the card
    QVERIFY(!images[ImageKind::AuxiliaryInfo].ownedByCard);
    QCOMPARE(QByteArray::fromBase64(fileContentOf(server->requests[0])), original);

    // On the PREGEO card it is converted to 540 by 540.
    ui.answers = {6};
    CardImages pregeo;
    pregeo[ImageKind::AuxiliaryInfo].pending = chosen;
    // With true, the same tall 100 by 700 picture is sent as a 540 by 540 PNG, converted into
    // folder() as esaa.
    QVERIFY(flows().SubmitImages(pregeo, point, true, folder()));
    QCOMPARE(pregeo[ImageKind::AuxiliaryInfo].downloaded, folder() + QStringLiteral("esaa"));
    QCOMPARE(
        QImage::fromData(QByteArray::fromBase64(fileContentOf(server->requests[1])), "png").size(),
        QSize(540, 540));
}

void TestImageUpload::associateChoosesAPendingImage()
{
    CardImages images;
    ui.imageFile = picture(QStringLiteral("foto.jpg"), QSize(640, 480));
    // Association only records the chosen file as pending, returns it at its own size and sends
    // nothing.
    const QImage shown = flows().AssociateImage(images, ImageKind::Photograph, point, folder());
    QCOMPARE(shown.size(), QSize(640, 480));
    QCOMPARE(images[ImageKind::Photograph].pending, ui.imageFile);
    QVERIFY(!images[ImageKind::Photograph].ownedByCard);
    QVERIFY(ui.shown.isEmpty());

    // Cancelled: nothing changes. Unreadable: an error, and nothing changes either.
    ui.imageFile.clear();
    QVERIFY(flows().AssociateImage(images, ImageKind::Photograph, point, folder()).isNull());
    // A text file named .png cannot be read as an image, so association throws and the earlier
    // pending file stays.
    QFile text(dir->filePath(QStringLiteral("testo.png")));
    QVERIFY(text.open(QIODevice::WriteOnly) && text.write("testo") > 0);
    text.close();
    ui.imageFile = text.fileName();
    QVERIFY_THROWS_EXCEPTION(
        Error, flows().AssociateImage(images, ImageKind::Photograph, point, folder()));
    QCOMPARE(images[ImageKind::Photograph].pending, dir->filePath(QStringLiteral("foto.jpg")));
    QVERIFY(server->requests.isEmpty());
}

void TestImageUpload::associateOnAKindWithAnImageAsksForItsReplacement()
{
    CardImages images;
    images[ImageKind::MapExtract].downloaded = picture(QStringLiteral("scaricata.png"));
    // A kind that already has a downloaded image leads to a question about replacing it, and this
    // answer stops there, before any file is asked for.
    ui.answers = {7};
    QVERIFY(flows().AssociateImage(images, ImageKind::MapExtract, point, folder()).isNull());
    QVERIFY(
        ui.shown.first().text.startsWith(QStringLiteral("Un'immagine può essere aggiornata solo")));
    QCOMPARE(ui.filesAsked, 0);
    QVERIFY(images[ImageKind::MapExtract].pending.isEmpty());

    // An image sent from this card keeps its converted file, which a replacement request made
    // right after must not overwrite nor delete.
    ui = ScriptedCardImagesUi();
    // Two scripted answers: one for the submission's warning and one for the replacement question
    // that follows.
    ui.answers = {6, 6};
    CardImages sent;
    sent[ImageKind::MapExtract].pending = picture(QStringLiteral("estratto.png"));
    QVERIFY(flows().SubmitImages(sent, point, true, folder()));
    const QString cardFile = sent[ImageKind::MapExtract].downloaded;
    const QByteArray before = [&] {
        QFile f(cardFile);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    ui.imageFile = picture(QStringLiteral("nuovo.png"), QSize(100, 400));
    QVERIFY(flows().AssociateImage(sent, ImageKind::MapExtract, point, folder()).isNull());
    // The submission and the replacement each made one request.
    QCOMPARE(server->requests.size(), 2);
    QFile after(cardFile);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), before);
    QVERIFY(!QFile::exists(cardFile + QStringLiteral("_sostituzione")));
}

void TestImageUpload::replacementSendsItsPartsInOrder()
{
    // The reply is shown trimmed as the notice that ends the replacement.
    replies = {"  Richiesta registrata\r\n"};
    ui.imageFile = picture(QStringLiteral("nuova.jpg"), QSize(1000, 500));
    flows().RequestImageReplacement(ImageKind::Photograph, point, folder());

    QCOMPARE(server->requests.size(), 1);
    QVERIFY(server->requests[0].target.endsWith("sostituzione.php"));
    const auto parts = partsOf(server->requests[0].body);
    QStringList names;
    for (const auto &part : parts)
        names << QString::fromLatin1(part.first);
    // The replacement form's nine parts, checked in this exact order.
    QCOMPARE(names, (QStringList{"user", "comune", "sezione", "foglio", "pf", "motivazione",
                                 "tipoimg", "img_replace", "pwd"}));
    QCOMPARE(parts[0].second, QByteArray("geo@studio.it"));
    QCOMPARE(parts[4].second, QByteArray("05"));
    QCOMPARE(parts[5].second, QByteArray("riga uno\r\nriga due\r\n"));
    QCOMPARE(parts[6].second, QByteArray("F"));
    const QImage sent = QImage::fromData(QByteArray::fromBase64(parts[7].second), "png");
    // A 1000 by 500 source is sent as a 500 by 210 PNG; the dots per meter times 0.0254 gives its
    // dots per inch, 95.
    QCOMPARE(sent.size(), QSize(500, 210));
    QCOMPARE(qRound(sent.dotsPerMeterX() * 0.0254), 95);
    QCOMPARE(parts[8].second, QByteArray("segreta"));

    QCOMPARE(ui.shown.size(), 2);
    QCOMPARE(ui.shown[1].text, QStringLiteral("Richiesta registrata"));
    QCOMPARE(ui.shown[1].caption, QStringLiteral("AVVISO"));
    QCOMPARE(ui.shown[1].flags, 64);
    QCOMPARE(ui.waits,
             QStringList{QStringLiteral("Attendere, invio richiesta in corso...\r\nL'operazione "
                                        "potrebbe durare qualche minuto")});
    QCOMPARE(ui.openWaits, 0);
    // The converted file is deleted after sending, while the user's chosen picture remains.
    QVERIFY(!QFile::exists(folder() + QStringLiteral("esaf")));
    QVERIFY(QFile::exists(ui.imageFile));

    // A service that cannot be reached: the error goes to the caller, the converted file still goes.
    server.reset();
    ui.answers = {6};
    QVERIFY_THROWS_EXCEPTION(
        Error, flows().RequestImageReplacement(ImageKind::Photograph, point, folder()));
    QCOMPARE(ui.openWaits, 0);
    QVERIFY(!QFile::exists(folder() + QStringLiteral("esaf")));
}

void TestImageUpload::replacementStopsWhenTheUserDoesNotGoOn_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("reasonGiven");
    QTest::addColumn<bool>("fileGiven");
    QTest::addColumn<int>("reasonsAsked");
    QTest::addColumn<int>("filesAsked");

    // Each row stops one step later: the question declined asks for nothing, a cancelled reason
    // asks for no file, and no chosen file still asks for both but sends nothing.
    QTest::newRow("No to the question") << 7 << true << true << 0 << 0;
    QTest::newRow("reason cancelled") << 6 << false << true << 1 << 0;
    QTest::newRow("no file chosen") << 6 << true << false << 1 << 1;
}

void TestImageUpload::replacementStopsWhenTheUserDoesNotGoOn()
{
    QFETCH(int, answer);
    QFETCH(bool, reasonGiven);
    QFETCH(bool, fileGiven);
    ui.answers = {answer};
    // An empty reason means the reason prompt was cancelled.
    if (!reasonGiven)
        ui.reason.reset();
    if (fileGiven)
        ui.imageFile = picture(QStringLiteral("nuova.png"));
    flows().RequestImageReplacement(ImageKind::MapExtract, point, folder());
    QVERIFY(server->requests.isEmpty());
    QTEST(ui.reasonsAsked, "reasonsAsked");
    QTEST(ui.filesAsked, "filesAsked");
    QVERIFY(ui.shown.first().text.startsWith(
        QStringLiteral("Un'immagine può essere aggiornata solo dalla CALDERIX")));
}

void TestImageUpload::reasonTextEndsEveryLine_data()
{
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QString>("reason");

    // Empty stays empty, every line ends in CRLF, a final break is not doubled, and empty lines
    // inside are kept: "uno\n\ndue\n\n" becomes four CRLF-terminated lines.
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("one line") << "Foto sfocata"
                              << "Foto sfocata\r\n";
    QTest::newRow("two lines") << "riga uno\nriga due"
                               << "riga uno\r\nriga due\r\n";
    QTest::newRow("a break at the end") << "Foto sfocata\n"
                                        << "Foto sfocata\r\n";
    QTest::newRow("an empty line kept") << "uno\n\ndue\n\n"
                                        << "uno\r\n\r\ndue\r\n\r\n";
}

void TestImageUpload::reasonTextEndsEveryLine()
{
    QFETCH(QString, memo);
    QTEST(ReasonText(memo), "reason");
}

QTEST_GUILESS_MAIN(TestImageUpload)
#include "tst_imageupload.moc"
