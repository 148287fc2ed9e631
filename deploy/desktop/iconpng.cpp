// Renders the program's SVG icon into the PNG sizes of the hicolor theme, at build time:
// iconpng SVG OUTDIR SIZE... writes OUTDIR/<SIZE>x<SIZE>/apps/<name of SVG>.png.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>

int main(int argc, char **argv)
{
    // Setting the offscreen platform before QGuiApplication is built lets this run at build time
    // without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    QTextStream err(stderr);
    // At least the SVG, the output folder and one size are required.
    if (args.size() < 4) {
        err << "uso: iconpng SVG CARTELLA DIMENSIONE...\n";
        return 2;
    }
    QSvgRenderer renderer(args[1]);
    if (!renderer.isValid()) {
        err << "iconpng: SVG non leggibile: " << args[1] << '\n';
        return 1;
    }
    // completeBaseName drops only the last suffix: icon.v2.svg gives icon.v2.png.
    const QString name = QFileInfo(args[1]).completeBaseName() + QStringLiteral(".png");
    for (const QString &text : args.mid(3)) {
        const int size = text.toInt();
        // Sizes are handled in order, so a bad size ends with code 2 after the earlier sizes are
        // already written.
        if (size < 8 || size > 1024) {
            err << "iconpng: dimensione non valida: " << text << '\n';
            return 2;
        }
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(args[2]).arg(size);
        // The transparent premultiplied canvas keeps the icon's background clear, and render
        // stretches the SVG over the whole image.
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        // mkpath creates the nested folders, e.g. OUTDIR/48x48/apps for size 48.
        if (!QDir().mkpath(folder) || !image.save(folder + QLatin1Char('/') + name)) {
            err << "iconpng: impossibile scrivere in " << folder << '\n';
            return 1;
        }
    }
    return 0;
}
