/*
 * Implements the map command. It validates the output path and size and picks an optional WMS
 * background, then queries the comune's PF and narrows them to an optional circle. The points are
 * converted into one Gauss-Boaga plane and a frame is fitted around them. The map is drawn, at
 * most twice so that fetched tiles appear, and then the PNG and its .pgw world file are written.
 * The EPSG code goes to standard error. Refused input exits with 2, service or file failures with
 * 1.
 */
#include "cli/MapCommand.h"

#include "cli/CliService.h"
#include "core/geo/TafMapPoints.h"
#include "core/map/BaseLayer.h"
#include "core/map/BaseLayerCatalogue.h"
#include "core/map/MapPicture.h"
#include "core/map/TileCache.h"
#include "core/map/TileFetcher.h"
#include "core/service/DMTAFQueryPhp.h"
#include "core/service/Error.h"
#include "core/settings/CRGestioneRegistro.h"
#include "core/settings/QSettingsKeyStore.h"
#include "core/zone/ZoneFilter.h"

#include <QCommandLineParser>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QSaveFile>
#include <QTextStream>
#include <QTimer>

namespace tavix::cli {

namespace {

// A separate type from Error so runMap can tell refused input (exit 2) from a service or file
// failure (exit 1).
struct BadInputError
{
    QString text;
};

// The largest width or height accepted by --size, in pixels.
constexpr int MaxSide = 4096;
// The EPSG codes offered to a user-given WMS server when --crs is not set.
const QList<int> CadastreCrs{6706, 4258, 25832, 25833, 25834, 3044, 3045, 3046};

QSize parseSize(const QString &text)
{
    // Parsing is case-insensitive: "1200X900" gives 1200 by 900, while "12x", "800" or "64x5000"
    // are refused. A missing part yields an empty string, and its toInt fails.
    const QStringList parts = text.toLower().split(QLatin1Char('x'));
    bool w = false, h = false;
    const QSize size(parts.value(0).toInt(&w), parts.value(1).toInt(&h));
    if (parts.size() != 2 || !w || !h || size.width() < 64 || size.height() < 64 ||
        size.width() > MaxSide || size.height() > MaxSide)
        throw BadInputError{
            QStringLiteral("--size vuole LARGHEZZAxALTEZZA in pixel, da 64 a %1").arg(MaxSide)};
    return size;
}

// NORD,EST,RAGGIO in Gauss-Boaga of either fuso, taken into the map's plane.
std::optional<MapZone> parseZone(const QString &text, Fuso plane,
                                 const GaussBoagaConverter &converter)
{
    // An empty --zone means no circle; any other text must be three C-locale numbers.
    if (text.isEmpty())
        return std::nullopt;
    const QStringList parts = text.split(QLatin1Char(','));
    double v[3] = {0, 0, 0};
    bool ok = parts.size() == 3;
    for (int i = 0; ok && i < 3; ++i)
        v[i] = QLocale::c().toDouble(parts[i].trimmed(), &ok);
    // The fuso is chosen from the east coordinate, and the centre is then converted from it into
    // the map's plane. A failed conversion, a radius that is not positive (this also catches NaN),
    // or one over 100000 m is refused.
    const std::optional<Fuso> fuso = ok ? fusoOfEast(v[1]) : std::nullopt;
    const auto centre = fuso ? converter.toFuso(*fuso, plane, v[1], v[0]) : std::nullopt;
    if (!centre || !(v[2] > 0) || v[2] > 100000)
        throw BadInputError{QStringLiteral("--zone vuole NORD,EST,RAGGIO in metri Gauss-Boaga "
                                           "(raggio fino a 100 km)")};
    return MapZone{*centre, v[2]};
}

// As the window's zone: only the PF inside the circle are drawn, the map framed on them.
void narrowToZone(ResultTable &table, const QString &text)
{
    // Malformed text is ignored here on purpose; parseZone reads the same text later and refuses
    // it with a message.
    const QStringList parts = text.split(QLatin1Char(','));
    // An inactive table, meaning the selection answered empty, is left as it is.
    if (text.isEmpty() || parts.size() != 3 || !table.isActive())
        return; // a malformed zone is refused, with its message, where the circle is read
    double v[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        v[i] = QLocale::c().toDouble(parts[i].trimmed(), &ok);
        if (!ok)
            return;
    }
    ApplyZoneFilter(table, 0, v[0], v[1], v[2]);
}

std::optional<WmsLayer> chosenLayer(const QCommandLineParser &parser)
{
    // Without --wms, the first of the deployment's base layers is used, or no background when none
    // is offered.
    if (!parser.isSet(QStringLiteral("wms"))) {
        const QList<WmsLayer> offered = deploymentBaseLayers();
        return offered.isEmpty() ? std::nullopt : std::optional(offered.first());
    }
    WmsLayer l;
    l.title = QStringLiteral("WMS");
    l.address = QUrl(parser.value(QStringLiteral("wms")), QUrl::StrictMode);
    l.version = parser.value(QStringLiteral("version"));
    l.layers = parser.value(QStringLiteral("layers")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    l.format = QStringLiteral("image/png");
    l.crs = CadastreCrs;
    if (parser.isSet(QStringLiteral("crs"))) {
        QString code = parser.value(QStringLiteral("crs")).toUpper();
        // The code is upper-cased and its prefix stripped, so "epsg:3044" and "3044" both become
        // 3044.
        l.crs = {code.remove(QStringLiteral("EPSG:")).toInt()};
    }
    // A non-empty fault text from baseLayerFault is refused as bad input rather than as a service
    // failure.
    if (const QString fault = baseLayerFault(l); !fault.isEmpty())
        throw BadInputError{fault};
    return l;
}

// The fit the user made by hand in the window for this comune, so that the PNG matches it.
std::optional<Similarity> storedLocalFit(const QString &comune)
{
    // An empty comune gives no fit, and the settings store is not opened.
    if (comune.isEmpty())
        return std::nullopt;
    auto keys = QSettingsKeyStore::openProgramStore();
    const SettingsStore store(*keys);
    return localFit(store, comune);
}

// Draws once, waits for the tiles asked (each bounded by the transport's time-outs), draws
// again with what came.
QImage draw(const MapFrame &frame, const TafMapPoints &points, const ResultTable &table,
            const std::optional<MapZone> &zone, BaseLayer *layer, TileFetcher &fetcher)
{
    QImage image(frame.size, QImage::Format_ARGB32_Premultiplied);
    // The first pass draws and starts the tile requests; when some are pending, the loop waits for
    // the fetcher to go idle and the second pass redraws with the tiles that arrived. There is
    // never a third pass.
    for (int pass = 0; pass < 2; ++pass) {
        QPainter painter(&image);
        paintMapPicture(painter, frame, points, table, zone, layer);
        painter.end();
        if (!layer || fetcher.pending() == 0)
            break;
        QEventLoop loop;
        QObject::connect(&fetcher, &TileFetcher::idle, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return image;
}

void writeOutputs(const QImage &image, const MapFrame &frame, const QString &out)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any earlier file untouched.
    QSaveFile png(out);
    if (!png.open(QIODevice::WriteOnly) || !image.save(&png, "PNG") || !png.commit())
        throw Error(QStringLiteral("impossibile scrivere %1").arg(out));
    const QFileInfo info(out);
    // The world file sits beside the image under the same complete base name: "out/a.b.png" gives
    // "out/a.b.pgw".
    QSaveFile world(info.path() + QLatin1Char('/') + info.completeBaseName() +
                    QStringLiteral(".pgw"));
    if (!world.open(QIODevice::WriteOnly) || world.write(frame.worldFile().toLatin1()) < 0 ||
        !world.commit())
        throw Error(QStringLiteral("impossibile scrivere il world file di %1").arg(out));
}

int drawMap(TDM_Data &data, const QCommandLineParser &parser, const QString &comune)
{
    const QString out = parser.value(QStringLiteral("out"));
    // The extension check is case-insensitive, so "MAP.PNG" is accepted.
    if (out.isEmpty() || !out.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        throw BadInputError{QStringLiteral("manca --out FILE.png")};
    // The size is checked and the layer chosen before the service is queried, so bad options fail
    // without a request.
    const QSize size = parseSize(parser.value(QStringLiteral("size")));
    std::optional<WmsLayer> wms = chosenLayer(parser);
    ResultTable table = data.QueryTafByComune(comune).takeRows();
    // Narrowing comes before tafMapPoints, so both the points and the frame cover only the PF
    // inside the circle.
    narrowToZone(table, parser.value(QStringLiteral("zone")));
    const GaussBoagaConverter converter;
    const TafMapPoints points = tafMapPoints(table, converter);
    const std::optional<MapZone> zone =
        parseZone(parser.value(QStringLiteral("zone")), points.fuso, converter);
    // No frame means none of the remaining PF had Gauss-Boaga coordinates.
    const std::optional<MapFrame> frame = frameMap(points, zone, size);
    if (!frame)
        throw BadInputError{
            QStringLiteral("il comune \"%1\" non ha PF con coordinate Gauss-Boaga").arg(comune)};
    TileCache cache(TileCache::defaultFolder());
    TileFetcher fetcher;
    std::unique_ptr<BaseLayer> layer;
    if (wms) {
        // The cache and the fetcher outlive the layer, which is created only when a background was
        // chosen.
        layer = std::make_unique<BaseLayer>(*wms, cache, fetcher);
        layer->setPlane(points.fuso);
        layer->setLocalFit(storedLocalFit(fitComune(table)));
    }
    const QImage image = draw(*frame, points, table, zone, layer.get(), fetcher);
    writeOutputs(image, *frame, out);
    QTextStream err(stderr);
    if (layer && !layer->note().isEmpty())
        err << "tavix-cli map: sfondo: " << layer->note() << '\n';
    // The EPSG code goes to standard error so that nothing is written to standard output.
    err << "EPSG:" << frame->epsg() << '\n';
    return 0;
}

} // namespace

int runMap(const QStringList &args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "La mappa dei PF di un comune in un'immagine PNG, con il world file (.pgw) nel piano "
        "Gauss-Boaga della mappa; il codice EPSG di quel piano va sullo standard error."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("COMUNE"), QStringLiteral("nome del comune"));
    addAccountOptions(parser);
    parser.addOption({QStringLiteral("out"), QStringLiteral("immagine da scrivere"),
                      QStringLiteral("FILE.png")});
    parser.addOption({QStringLiteral("size"), QStringLiteral("dimensioni in pixel (1200x900)"),
                      QStringLiteral("LxA"), QStringLiteral("1200x900")});
    parser.addOption({QStringLiteral("wms"), QStringLiteral("indirizzo del server WMS di sfondo"),
                      QStringLiteral("URL")});
    parser.addOption({QStringLiteral("layers"), QStringLiteral("layer WMS, separati da virgole"),
                      QStringLiteral("L1,L2")});
    parser.addOption({QStringLiteral("version"), QStringLiteral("versione WMS (1.3.0 o 1.1.1)"),
                      QStringLiteral("VERSIONE"), QStringLiteral("1.3.0")});
    parser.addOption({QStringLiteral("crs"), QStringLiteral("sistema da chiedere al server"),
                      QStringLiteral("EPSG:N")});
    parser.addOption({QStringLiteral("zone"), QStringLiteral("solo i PF entro questo cerchio"),
                      QStringLiteral("NORD,EST,RAGGIO")});
    QTextStream err(stderr);
    if (!parser.parse(args)) {
        err << "tavix-cli map: " << parser.errorText() << '\n';
        return BadInput;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        QTextStream(stdout) << parser.helpText();
        return 0;
    }
    if (parser.positionalArguments().size() != 1) {
        err << "tavix-cli map: uso: map COMUNE --out FILE.png [OPZIONI] (\"tavix-cli map "
               "--help\")\n";
        return BadInput;
    }
    TDM_Data data;
    setAccount(parser, data);
    CliNotifierScope notifier;
    try {
        // The comune name is upper-cased before the query.
        const int code = drawMap(data, parser, parser.positionalArguments().first().toUpper());
        // A query error reported through the notifier turns an otherwise successful run into exit
        // code 1.
        return notifier.failed() ? Failed : code;
    } catch (const BadInputError &e) {
        err << "tavix-cli map: " << e.text << '\n';
        return BadInput;
    } catch (const Error &e) {
        // When the notifier has already printed the failure, the Error that follows it is not
        // printed a second time.
        if (!notifier.failed())
            err << "tavix-cli map: " << e.text() << '\n';
        return Failed;
    }
}

} // namespace tavix::cli
