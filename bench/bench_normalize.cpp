// Times the conversion of an image file to its kind's standard form against ImageMagick's
// `convert` doing the same steps on the same file (reduce the colours, fit into the box with
// nearest-neighbour resampling on a white canvas, PNG with the resolution), in one run: best
// of 3 wall-clock times after a warm-up. Usage: bench_normalize [--keep DIR]
//   a 6000x4000 JPEG photograph to 256 colours, 500x210;
//   a 4000x3000 map extract (PNG) to black and white, 260x170.

#include "BenchTiming.h"

#include "core/card/ImageNormalize.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

using namespace tavix;

namespace {

// Sky, ground and a stone with texture: many colours, as a camera gives them.
QImage photograph()
{
    QImage image(6000, 4000, QImage::Format_RGB32);
    QRandomGenerator random(42);
    for (int y = 0; y < image.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int noise = int(random.bounded(24u)) - 12;
            const int r = y < 1800 ? 110 + y / 40 : 90 + (x / 60) % 40;
            const int g = y < 1800 ? 150 + y / 30 : 80 + (y / 50) % 50;
            const int b = y < 1800 ? 230 - y / 60 : 50 + (x + y) / 400;
            line[x] = qRgb(std::clamp(r + noise, 0, 255), std::clamp(g + noise, 0, 255),
                           std::clamp(b + noise, 0, 255));
        }
    }
    QPainter painter(&image);
    painter.setBrush(QColor(170, 165, 150));
    painter.drawEllipse(QPoint(3000, 2600), 900, 600);
    return image;
}

// Lines and parcels on paper.
QImage mapExtract()
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    image.fill(qRgb(250, 248, 240));
    QPainter painter(&image);
    QRandomGenerator random(7);
    painter.setPen(QPen(QColor(30, 30, 30), 4));
    for (int i = 0; i < 400; ++i)
        painter.drawLine(int(random.bounded(4000u)), int(random.bounded(3000u)),
                         int(random.bounded(4000u)), int(random.bounded(3000u)));
    painter.setPen(QPen(QColor(200, 40, 40), 3));
    for (int i = 0; i < 200; ++i)
        painter.drawRect(int(random.bounded(3800u)), int(random.bounded(2800u)), 150, 100);
    return image;
}

struct Conversion
{
    const char *title;
    QString source;
    ImageKind kind;
    QStringList convertArgs; // between the source and the target
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QString folder = dir.path();
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 3 && args[1] == u"--keep")
        folder = args[2];

    const QString photo = folder + QStringLiteral("/foto.jpg");
    const QString map = folder + QStringLiteral("/estratto.png");
    if (!photograph().save(photo, "jpeg", 90) || !mapExtract().save(map, "png")) {
        std::fprintf(stderr, "bench_normalize: cannot write the test images in %s\n",
                     qPrintable(folder));
        return 1;
    }
    // clang-format off
    const Conversion cases[] = {
        {"photograph 6000x4000 JPEG -> 500x210, 256 colours", photo, ImageKind::Photograph,
         {"+dither", "-colors", "256", "-filter", "point", "-resize", "500x210", "-background", "white",
          "-gravity", "center", "-extent", "500x210", "-units", "PixelsPerInch", "-density", "95"}},
        {"map extract 4000x3000 PNG -> 260x170, 1 bit", map, ImageKind::MapExtract,
         {"-colorspace", "gray", "-threshold", "50%", "-filter", "point", "-resize", "260x170",
          "-background", "white", "-gravity", "center", "-extent", "260x170", "-type", "bilevel",
          "-units", "PixelsPerInch", "-density", "199"}},
    };
    // clang-format on

    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    if (convert.isEmpty())
        std::printf("ImageMagick's convert is not installed: only our own times are shown, "
                    "without the comparison (apt-get install imagemagick).\n");
    bool slower = false;
    for (const Conversion &c : cases) {
        const ImageKindForm &form = FormOf(c.kind);
        const QString ours = folder + QStringLiteral("/esa") + form.letter;
        const double mine = bestOfThreeMs([&] {
            NormalizeImageTo(c.source, form, form.dotsPerInch, ours);
            return true;
        });
        std::printf("%s\n  NormalizeImage   %8.1f ms\n", c.title, mine);
        if (convert.isEmpty())
            continue;
        const QString theirs =
            folder + QStringLiteral("/convert-") + form.letter + QStringLiteral(".png");
        const double reference = bestOfThreeMs([&] {
            return QProcess::execute(convert, QStringList{c.source} + c.convertArgs +
                                                  QStringList{theirs}) == 0;
        });
        if (reference < 0) {
            std::printf("  convert failed\n");
            continue;
        }
        std::printf("  convert          %8.1f ms\n  ratio            %8.2f (ours / convert; at "
                    "most 1 is the target)\n",
                    reference, mine / reference);
        slower = slower || mine > reference;
    }
    return slower ? 2 : 0;
}
