/*
 * Checks how pictures are normalized for the card. It covers fitting a picture into a fixed box,
 * and the converted file, an extensionless PNG named esa plus the kind letter. It also covers
 * black and white around the picture's mean brightness, white for transparent parts, CMYK input,
 * the photograph palette, errors for unreadable files, the dialog filter and the command-line
 * tool. One temporary directory, checked before each test, holds sources and outputs, so later
 * tests overwrite earlier files.
 */
#include "core/card/ImageFiles.h"
#include "core/card/ImageNormalize.h"
#include "core/service/Error.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace tavix;

// Registers BoxFit so it can be a column of a data table.
Q_DECLARE_METATYPE(tavix::BoxFit)

namespace {

const QRgb kRed = qRgb(200, 30, 30);
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBlack = qRgb(0, 0, 0);

// Reads back a converted file (a PNG without extension).
QImage readConverted(const QString &path)
{
    // The converted file has no extension, so PNG is forced and format detection is turned off.
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

int dpiOf(const QImage &image)
{
    // Qt stores resolution per metre, and 0.0254 metres per inch turns it into dpi: 7835 dots per
    // metre gives 199.
    return qRound(image.dotsPerMeterX() * 0.0254);
}

bool near(QRgb a, QRgb b, int tolerance)
{
    // Compares colour channels only, each within the tolerance; alpha is not looked at.
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

} // namespace

class TestNormalizeImage : public QObject
{
    Q_OBJECT
private slots:
    void init() { QVERIFY(m_dir.isValid()); }

    void fitIntoBox_data();
    void fitIntoBox();
    void convertedFile_data();
    void convertedFile();
    void blackAndWhiteByMeanBrightness();
    void transparentPartsAreWhite();
    void cmykJpeg();
    void photographColours();
    void unreadableFiles();
    void dialogListsOnlyReadableFormats();
    void commandLine();

private:
    QString file(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

void TestNormalizeImage::fitIntoBox_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("box");
    QTest::addColumn<BoxFit>("fit");

    // BoxFit reads width, height, left, top. Fitting 1000x500 to width 500 gives height 250, over
    // 210. So the height is 210, the width is 1000 * 210 / 500 = 420, and it is centred at (500 -
    // 420) / 2 = 40.
    QTest::newRow("wide photograph, too high at first")
        << QSize(1000, 500) << QSize(500, 210) << BoxFit{420, 210, 40, 0};
    // Height 170 gives width 400 * 170 / 800 = 85. The spare 175 splits as 87 left and 88 right,
    // so the odd pixel goes right.
    QTest::newRow("tall map extract")
        << QSize(400, 800) << QSize(260, 170) << BoxFit{85, 170, 87, 0};
    QTest::newRow("square auxiliary")
        << QSize(540, 540) << QSize(540, 540) << BoxFit{540, 540, 0, 0};
    // 500 * 421 / 1000 = 210.5 rounds to 210 (even), which fits: rounding halves up would
    // give 211 and then a width of 499.
    QTest::newRow("half rounds to even")
        << QSize(1000, 421) << QSize(500, 210) << BoxFit{500, 210, 0, 0};
    QTest::newRow("odd pixel on the right")
        << QSize(171, 170) << QSize(260, 170) << BoxFit{171, 170, 44, 0};
    // Width 260 gives height 170 * 260 / 261 = 169.3, kept as 169. The single spare row lands
    // below, so top is 0.
    QTest::newRow("odd pixel at the bottom")
        << QSize(261, 170) << QSize(260, 170) << BoxFit{260, 169, 0, 0};
    // At width 500 the height would be 0.05, but it stays one pixel, centred at (210 - 1) / 2 =
    // 104.5, kept as 104.
    QTest::newRow("a thread still one pixel")
        << QSize(10000, 1) << QSize(500, 210) << BoxFit{500, 1, 0, 104};
}

void TestNormalizeImage::fitIntoBox()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, box);
    QFETCH(BoxFit, fit);
    const BoxFit got = FitIntoBox(picture.width(), picture.height(), box.width(), box.height());
    QCOMPARE(got.width, fit.width);
    QCOMPARE(got.height, fit.height);
    QCOMPARE(got.left, fit.left);
    QCOMPARE(got.top, fit.top);
}

// A plain picture converted through the file: the canvas's size, format and resolution, the
// picture's place on it (its colour inside, white around).
void TestNormalizeImage::convertedFile_data()
{
    QTest::addColumn<QString>("letter");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QSize>("box");
    QTest::addColumn<QRect>("placed");
    QTest::addColumn<int>("dpi");

    // Only the letter f keeps colour. The other sources are dark grey and must come out as 1-bit
    // black and white. The placed rectangles match the fits above, each kind with its own box and
    // resolution.
    QTest::newRow("photograph 1000x500")
        << "f" << QSize(1000, 500) << "jpg" << QSize(500, 210) << QRect(40, 0, 420, 210) << 95;
    QTest::newRow("map extract 400x800")
        << "e" << QSize(400, 800) << "png" << QSize(260, 170) << QRect(87, 0, 85, 170) << 199;
    QTest::newRow("auxiliary 540x540")
        << "a" << QSize(540, 540) << "bmp" << QSize(540, 540) << QRect(0, 0, 540, 540) << 149;
    QTest::newRow("monograph, odd pixel")
        << "m" << QSize(171, 170) << "tif" << QSize(260, 170) << QRect(44, 0, 171, 170) << 199;
}

void TestNormalizeImage::convertedFile()
{
    QFETCH(QString, letter);
    QFETCH(QSize, picture);
    QFETCH(QString, format);
    QFETCH(QSize, box);
    QFETCH(QRect, placed);
    QFETCH(int, dpi);

    const bool colour = letter == u"f";
    QImage source(picture, QImage::Format_RGB32);
    source.fill(colour ? kRed : qRgb(40, 40, 40));
    const QString path = file(QStringLiteral("source.") + format);
    QVERIFY(source.save(path));

    const QString converted = NormalizeImage(path, letter.at(0), dpi, m_dir.path() + u'/');
    QCOMPARE(converted, m_dir.path() + QStringLiteral("/esa") + letter);
    const QImage image = readConverted(converted);
    QCOMPARE(image.size(), box);
    QCOMPARE(dpiOf(image), dpi);
    if (colour)
        QVERIFY(image.format() == QImage::Format_Indexed8 && image.colorCount() <= 256);
    else
        QCOMPARE(image.format(), QImage::Format_Mono);

    // Corners and centre of the placed picture must carry its colour within 8 per channel. The
    // pixels just beyond its four edges must be pure white wherever they fall on the canvas.
    const QRgb inside = colour ? kRed : kBlack;
    for (const QPoint &p : {placed.topLeft(), placed.bottomRight(), placed.center()})
        QVERIFY2(near(image.pixel(p), inside, 8),
                 qPrintable(QStringLiteral("inside at %1,%2").arg(p.x()).arg(p.y())));
    for (const QPoint &p : {placed.topLeft() - QPoint(1, 0), placed.bottomRight() + QPoint(1, 0),
                            placed.topLeft() - QPoint(0, 1), placed.bottomRight() + QPoint(0, 1)}) {
        if (QRect(QPoint(), box).contains(p))
            QCOMPARE(image.pixel(p), kWhite);
    }
    // Converting again replaces the file.
    QCOMPARE(NormalizeImage(path, letter.at(0), dpi, m_dir.path() + u'/'), converted);
    // An empty source path yields an empty result rather than an Error.
    QCOMPARE(NormalizeImage(QString(), letter.at(0), dpi, m_dir.path() + u'/'), QString());
}

void TestNormalizeImage::blackAndWhiteByMeanBrightness()
{
    // Left half grey 60, right half grey 200: the mean is 130, so left black and right white.
    QImage halves(200, 100, QImage::Format_RGB32);
    halves.fill(qRgb(200, 200, 200));
    QPainter(&halves).fillRect(0, 0, 100, 100, qRgb(60, 60, 60));
    // In the 260x170 map box, 200x100 becomes 260x130 with a 20-pixel margin above and below.
    const QImage out = NormalizedImage(halves, FormOf(ImageKind::MapExtract), 199);
    QCOMPARE(out.pixel(10, 50), kBlack); // canvas 260x170, picture 260x130 at top 20
    QCOMPARE(out.pixel(250, 50), kWhite);
    QCOMPARE(out.pixel(10, 5), kWhite); // margin

    // A picture of one brightness has nothing brighter than its mean; it keeps its look.
    QImage blank(300, 300, QImage::Format_RGB32);
    blank.fill(kWhite);
    // (270, 270) is the centre of the 540x540 auxiliary canvas, so it falls on the picture.
    const QImage sheet = NormalizedImage(blank, FormOf(ImageKind::AuxiliaryInfo), 149);
    QCOMPARE(sheet.pixel(270, 270), kWhite);
    blank.fill(qRgb(20, 20, 20));
    QCOMPARE(NormalizedImage(blank, FormOf(ImageKind::AuxiliaryInfo), 149).pixel(270, 270), kBlack);
}

void TestNormalizeImage::transparentPartsAreWhite()
{
    // Transparent black around an opaque square: the transparent part reads as white paper.
    QImage picture(100, 50, QImage::Format_ARGB32);
    picture.fill(qRgba(0, 0, 0, 0));
    QPainter(&picture).fillRect(40, 15, 20, 20, kRed);
    const QString path = file(QStringLiteral("clear.png"));
    QVERIFY(picture.save(path));

    // In the 500x210 photograph box, 100x50 becomes 420x210 at left 40, 4.2 times larger. (45, 5)
    // maps back to about (1, 1), which is transparent. (250, 105) maps back to (50, 25), inside
    // the square at 40..59, 15..34.
    const QImage photo = readConverted(NormalizeImage(path, u'f', 95, m_dir.path() + u'/'));
    QCOMPARE(photo.pixel(45, 5), kWhite);          // inside the picture, transparent
    QVERIFY(near(photo.pixel(250, 105), kRed, 8)); // the square
    // In the 260x170 map box it becomes 260x130 at top 20, 2.6 times larger. (20, 20) maps to
    // about (8, 0), which is transparent. (130, 85) maps to (50, 25), the red square, which turns
    // black.
    const QImage bw = readConverted(NormalizeImage(path, u'e', 199, m_dir.path() + u'/'));
    QCOMPARE(bw.pixel(20, 20), kWhite);
    QCOMPARE(bw.pixel(130, 85), kBlack);
}

void TestNormalizeImage::cmykJpeg()
{
    // 80x20, red on the left and blue on the right, stored as CMYK.
    const QImage photo = readConverted(NormalizeImage(
        QStringLiteral(TAVIX_FIXTURES_DIR "/images/cmyk.jpg"), u'f', 95, m_dir.path() + u'/'));
    // 80x20 becomes 500x125, rows 42 to 166. Row 105 crosses it, with x 100 in the red half and x
    // 400 in the blue half.
    QCOMPARE(photo.size(), QSize(500, 210));
    const QRgb left = photo.pixel(100, 105), right = photo.pixel(400, 105);
    QVERIFY2(qRed(left) > 150 && qBlue(left) < 90, qPrintable(QString::number(left, 16)));
    QVERIFY2(qBlue(right) > 150 && qRed(right) < 90, qPrintable(QString::number(right, 16)));
}

void TestNormalizeImage::photographColours()
{
    // Every hue and shade: 256 entries at most, each pixel close to its source.
    QImage spectrum(512, 256, QImage::Format_RGB32);
    // Hue runs across x from 0 to 359, and value falls down y from 255 to 128, at full saturation.
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 512; ++x)
            spectrum.setPixel(x, y, QColor::fromHsv((x * 359) / 511, 255, 255 - y / 2).rgb());
    const QImage out = NormalizedImage(spectrum, FormOf(ImageKind::Photograph), 95);
    QVERIFY(out.colorCount() <= 256);
    int worst = 0;
    qint64 sum = 0, n = 0;
    // 512x256 fits the 500x210 box as 420x210 at left 40.
    const BoxFit fit = FitIntoBox(512, 256, 500, 210);
    for (int y = 0; y < fit.height; y += 7)
        for (int x = 0; x < fit.width; x += 7) {
            const QRgb a = out.pixel(fit.left + x, fit.top + y);
            // The source pixel under the centre of output pixel x is (x + 0.5) * 512 / 420, kept
            // in integers as (2x + 1) * 512 / 840. For example, x = 7 gives 7680 / 840 = 9.
            const QRgb b = spectrum.pixel((2 * x + 1) * 512 / (2 * fit.width),
                                          (2 * y + 1) * 256 / (2 * fit.height));
            const int err = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                      std::abs(qBlue(a) - qBlue(b))});
            worst = std::max(worst, err);
            sum += err;
            ++n;
        }
    // No sampled channel may be more than 32 off, and the mean may be at most 12. sum <= 12 * n
    // keeps that check in integers.
    QVERIFY2(
        worst <= 32 && sum <= 12 * n,
        qPrintable(QStringLiteral("worst %1, mean %2").arg(worst).arg(double(sum) / double(n))));

    // A sketch of a few colours keeps them exactly.
    QImage sketch(300, 100, QImage::Format_RGB32);
    // 300x100 becomes 500 wide, so x 10 reads the blue part (source x 6) and x 400 the light part
    // (source x 240). Both colours must come back exactly.
    sketch.fill(qRgb(250, 250, 240));
    QPainter(&sketch).fillRect(0, 0, 100, 100, qRgb(17, 99, 201));
    const QImage kept = NormalizedImage(sketch, FormOf(ImageKind::Photograph), 95);
    QCOMPARE(kept.pixel(10, 50), qRgb(17, 99, 201));
    QCOMPARE(kept.pixel(400, 50), qRgb(250, 250, 240));
}

void TestNormalizeImage::unreadableFiles()
{
    QTemporaryDir dir;
    QFile text(dir.filePath(QStringLiteral("note.png")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not a picture at all");
    text.close();
    // A text file named like a picture and a file that does not exist must both throw Error. Its
    // text must start with the quoted file name.
    for (const QString &name : {QStringLiteral("note.png"), QStringLiteral("missing.jpg")}) {
        try {
            NormalizeImage(dir.filePath(name), u'f', 95, dir.path() + u'/');
            QFAIL("no error");
        } catch (const Error &e) {
            QVERIFY2(
                e.text().startsWith(QStringLiteral("Impossibile leggere l'immagine \"") + name),
                qPrintable(e.text()));
        }
    }
    // A failed conversion leaves no esaf file behind.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("esaf"))));
}

void TestNormalizeImage::dialogListsOnlyReadableFormats()
{
    const QList<ImageFilterEntry> entries = ImageFilterEntries();
    QCOMPARE(entries.first().label, QStringLiteral("Tutti"));
    const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    QStringList all;
    for (const ImageFilterEntry &entry : entries.mid(1)) {
        // Each offered extension must map to a format Qt's image readers list.
        for (const QString &extension : entry.extensions)
            QVERIFY2(formats.contains(ImageFormatForFile(QStringLiteral("x.") + extension)),
                     qPrintable(extension));
        all << entry.extensions;
    }
    // The Tutti entry lists every extension of the other entries, in their order.
    QCOMPARE(entries.first().extensions, all);
    QVERIFY(all.contains(QStringLiteral("jpg")) && all.contains(QStringLiteral("png")));
    QVERIFY(!all.contains(QStringLiteral("avi")));
    QVERIFY(ImageDialogFilter().startsWith(QStringLiteral("Tutti (*.")));
    // Extension lookup ignores case and maps jpe to jpeg.
    QCOMPARE(ImageFormatForFile(QStringLiteral("FOTO.JPE")), QByteArray("jpeg"));
}

// The command converts as the card does, and refuses what it cannot convert.
void TestNormalizeImage::commandLine()
{
    const QString out = file(QStringLiteral("cli.png"));
    QProcess cli;
    cli.start(QStringLiteral(TAVIX_CLI),
              {QStringLiteral("normalize-image"),
               QStringLiteral(TAVIX_FIXTURES_DIR "/images/cmyk.jpg"), QStringLiteral("--kind"),
               QStringLiteral("e"), QStringLiteral("--out"), out});
    // The output is written to the --out path, here a .png name. Kind e gives the 260x170 box at
    // 199 dpi.
    QVERIFY(cli.waitForFinished(30000));
    QCOMPARE(cli.exitCode(), 0);
    const QImage image(out);
    QCOMPARE(image.size(), QSize(260, 170));
    QCOMPARE(dpiOf(image), 199);

    cli.start(QStringLiteral(TAVIX_CLI),
              {QStringLiteral("normalize-image"), QStringLiteral("x.png"), QStringLiteral("--kind"),
               QStringLiteral("z"), QStringLiteral("--out"), out});
    QVERIFY(cli.waitForFinished(30000));
    // An unknown kind exits with 2, apart from 1 for a file that cannot be read, which also prints
    // the reading error on standard error.
    QCOMPARE(cli.exitCode(), 2);
    cli.start(QStringLiteral(TAVIX_CLI),
              {QStringLiteral("normalize-image"), file(QStringLiteral("none.png")),
               QStringLiteral("--kind"), QStringLiteral("f"), QStringLiteral("--out"), out});
    QVERIFY(cli.waitForFinished(30000));
    QCOMPARE(cli.exitCode(), 1);
    QVERIFY(cli.readAllStandardError().contains("Impossibile leggere l'immagine"));
}

QTEST_GUILESS_MAIN(TestNormalizeImage)
#include "tst_normalizeimage.moc"
