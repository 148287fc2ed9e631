#include "core/card/ImageNormalize.h"

#include "core/card/ColourReduction.h"
#include "core/card/ImageFiles.h"
#include "core/service/Error.h"

#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tavix {

namespace {

const ImageKindForm kForms[] = {
    {ImageKind::DetailMonograph, QLatin1Char('m'), 260, 170, false, 199, QStringLiteral("M")},
    {ImageKind::Photograph, QLatin1Char('f'), 500, 210, true, 95, QStringLiteral("F")},
    {ImageKind::MapExtract, QLatin1Char('e'), 260, 170, false, 199, QStringLiteral("E")},
    {ImageKind::AuxiliaryInfo, QLatin1Char('a'), 540, 540, false, 149, QStringLiteral("A")},
};

// num / den to the nearest integer, halves to even (both positive).
qint64 roundedQuotient(qint64 num, qint64 den)
{
    const qint64 q = num / den;
    const qint64 twice = 2 * (num % den);
    if (twice > den || (twice == den && (q & 1)))
        return q + 1;
    return q;
}

// The colour over white: transparent parts become white, as on paper.
inline QRgb onWhite(QRgb p)
{
    const int a = qAlpha(p);
    if (a == 255)
        return p;
    auto mix = [a](int c) { return (c * a + 255 * (255 - a) + 127) / 255; };
    return qRgb(mix(qRed(p)), mix(qGreen(p)), mix(qBlue(p)));
}

// Brightness weighted as for television (ITU-R 601), scaled by 1000.
inline int brightness(QRgb p)
{
    return 299 * qRed(p) + 587 * qGreen(p) + 114 * qBlue(p);
}

// Every pixel once, row by row, as 32-bit colour over white.
template <typename Visit> void forEachPixel(const QImage &image, Visit &&visit)
{
    const bool alpha = image.hasAlphaChannel();
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            visit(alpha ? onWhite(line[x]) : line[x]);
    }
}

// The source pixel that lands on the target pixel `t` of `targetSize` when `sourceSize`
// pixels are stretched over them (nearest neighbour, centres aligned).
inline int sourceIndex(int t, int targetSize, int sourceSize)
{
    return int((qint64(2 * t + 1) * sourceSize) / (2 * qint64(targetSize)));
}

// Draws the fitted picture on the canvas: `pixelOf` gives the canvas value of a source colour.
template <typename PixelOf, typename Put>
void drawStretched(const QImage &image, const BoxFit &fit, PixelOf &&pixelOf, Put &&put)
{
    const bool alpha = image.hasAlphaChannel();
    std::vector<int> columns(size_t(fit.width));
    for (int x = 0; x < fit.width; ++x)
        columns[size_t(x)] = sourceIndex(x, fit.width, image.width());
    for (int y = 0; y < fit.height; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(
            image.constScanLine(sourceIndex(y, fit.height, image.height())));
        for (int x = 0; x < fit.width; ++x) {
            const QRgb p = line[columns[size_t(x)]];
            put(fit.left + x, fit.top + y, pixelOf(alpha ? onWhite(p) : p));
        }
    }
}

QImage canvasWithResolution(QImage canvas, int dotsPerInch)
{
    const int dotsPerMetre = qRound(dotsPerInch / 0.0254);
    canvas.setDotsPerMeterX(dotsPerMetre);
    canvas.setDotsPerMeterY(dotsPerMetre);
    return canvas;
}

QImage blackAndWhite(const QImage &image, const BoxFit &fit, const ImageKindForm &form)
{
    // White where brighter than the picture's mean brightness: brightness * pixels > total.
    std::uint64_t total = 0;
    int lowest = 255'000, highest = 0;
    forEachPixel(image, [&](QRgb p) {
        const int b = brightness(p);
        total += std::uint64_t(b);
        lowest = std::min(lowest, b);
        highest = std::max(highest, b);
    });
    const std::uint64_t pixels = std::uint64_t(image.width()) * std::uint64_t(image.height());
    // A picture of one brightness has nothing brighter than its mean: it would turn all black,
    // a blank white sheet included. It goes to the nearer of the two.
    const bool uniform = lowest == highest;
    const bool uniformWhite = uniform && highest >= 127'500;

    QImage canvas(form.boxWidth, form.boxHeight, QImage::Format_Mono);
    canvas.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    canvas.fill(1);
    drawStretched(
        image, fit,
        [&](QRgb p) {
            return uniform ? uniformWhite : std::uint64_t(brightness(p)) * pixels > total;
        },
        [&](int x, int y, bool white) {
            uchar *line = canvas.scanLine(y);
            const uchar bit = uchar(0x80 >> (x & 7));
            line[x >> 3] = white ? (line[x >> 3] | bit) : (line[x >> 3] & ~bit);
        });
    return canvas;
}

QImage colours256(const QImage &image, const BoxFit &fit, const ImageKindForm &form)
{
    // The canvas shows white around the picture only when the picture does not fill it.
    const bool margins = fit.width < form.boxWidth || fit.height < form.boxHeight;
    ColourReduction reduction(margins ? 255 : 256);
    forEachPixel(image, [&](QRgb p) { reduction.add(p); });
    reduction.finish();

    QList<QRgb> palette = reduction.palette();
    int white = palette.indexOf(qRgb(255, 255, 255));
    if (margins && white < 0) {
        white = int(palette.size());
        palette.append(qRgb(255, 255, 255));
    }
    QImage canvas(form.boxWidth, form.boxHeight, QImage::Format_Indexed8);
    canvas.setColorTable(palette);
    canvas.fill(uint(std::max(white, 0)));
    drawStretched(
        image, fit, [&](QRgb p) { return reduction.indexOf(p); },
        [&](int x, int y, int index) { canvas.scanLine(y)[x] = uchar(index); });
    return canvas;
}

QString readFailure(QImageReader::ImageReaderError error)
{
    switch (error) {
    case QImageReader::FileNotFoundError: return QStringLiteral("il file non esiste");
    case QImageReader::DeviceError: return QStringLiteral("il file non si può leggere");
    case QImageReader::UnsupportedFormatError: return QStringLiteral("formato non riconosciuto");
    case QImageReader::InvalidDataError:
        return QStringLiteral("il file è danneggiato o l'immagine è troppo grande");
    case QImageReader::UnknownError: break;
    }
    return QStringLiteral("errore sconosciuto");
}

} // namespace

const ImageKindForm &FormOf(ImageKind kind)
{
    return kForms[size_t(kind)];
}

const ImageKindForm *FormOfLetter(QChar letter)
{
    for (const ImageKindForm &form : kForms) {
        if (form.letter == letter.toLower())
            return &form;
    }
    return nullptr;
}

BoxFit FitIntoBox(int width, int height, int boxWidth, int boxHeight)
{
    // r = W / H; BW / r = BW * H / W and BH * r = BH * W / H, taken as exact fractions.
    qint64 w, h;
    if (width > height) {
        w = boxWidth;
        h = roundedQuotient(qint64(boxWidth) * height, width);
        if (h > boxHeight) {
            h = boxHeight;
            w = roundedQuotient(qint64(boxHeight) * width, height);
        }
    } else {
        h = boxHeight;
        w = roundedQuotient(qint64(boxHeight) * width, height);
        if (w > boxWidth) {
            w = boxWidth;
            h = roundedQuotient(qint64(boxWidth) * height, width);
        }
    }
    const int fw = int(std::clamp<qint64>(w, 1, boxWidth));
    const int fh = int(std::clamp<qint64>(h, 1, boxHeight));
    return {fw, fh, (boxWidth - fw) / 2, (boxHeight - fh) / 2};
}

QImage NormalizedImage(const QImage &picture, const ImageKindForm &form, int dotsPerInch)
{
    const QImage::Format format =
        picture.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    const QImage image = picture.format() == format ? picture : picture.convertToFormat(format);
    const BoxFit fit = FitIntoBox(image.width(), image.height(), form.boxWidth, form.boxHeight);
    // Reducing the colours before or after the stretch gives the same pixels, as no pixel's
    // new colour depends on its neighbours; only the palette and the mean need every pixel.
    return canvasWithResolution(
        form.colour ? colours256(image, fit, form) : blackAndWhite(image, fit, form), dotsPerInch);
}

QImage ReadImageFile(const QString &path)
{
    QImageReader reader(path, ImageFormatForFile(path));
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        throw Error(QStringLiteral("Impossibile leggere l'immagine \"%1\": %2")
                        .arg(QFileInfo(path).fileName(), readFailure(reader.error())));
    }
    return image;
}

void NormalizeImageTo(const QString &source, const ImageKindForm &form, int dotsPerInch,
                      const QString &target)
{
    const QImage converted = NormalizedImage(ReadImageFile(source), form, dotsPerInch);
    QImageWriter writer(target, "png");
    if (!writer.write(converted)) {
        throw Error(QStringLiteral("Impossibile scrivere l'immagine convertita \"%1\": %2")
                        .arg(target, writer.errorString()));
    }
}

QString ConvertedImagePath(const QString &imagesFolder, QChar letter)
{
    return imagesFolder + QStringLiteral("esa") + letter;
}

QString NormalizeImage(const QString &source, QChar letter, int dotsPerInch,
                       const QString &imagesFolder)
{
    if (source.isEmpty())
        return {};
    const ImageKindForm *form = FormOfLetter(letter);
    if (!form)
        throw Error(QStringLiteral("Tipo di immagine sconosciuto: %1").arg(letter));
    const QString target = ConvertedImagePath(imagesFolder, form->letter);
    NormalizeImageTo(source, *form, dotsPerInch, target);
    return target;
}

} // namespace tavix
