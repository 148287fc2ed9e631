/*
 * Draws one WMS base layer from two tile stores: decoded tiles in an in-memory QCache keyed by
 * request URL, and raw answers in the disk TileCache. paint() maps the view through the local fit,
 * walks the covering tiles, draws the ones found and asks the fetcher for the rest. Each asked URL
 * is recorded with its CRS box in m_asked. The fetcher's fetched and failed signals settle those
 * entries and emit changed(), so the view paints again. setPlane() must succeed first, because it
 * builds the transform that every tile request needs.
 */
#include "core/map/BaseLayer.h"

#include "core/map/CrsTransform.h"
#include "core/map/TileCache.h"
#include "core/map/TileFetcher.h"
#include "core/map/TileGrid.h"
#include "core/service/Error.h"

#include <QImage>
#include <QPainter>

namespace tavix {

namespace {
// Passed to tilesCovering as the most tiles a single view may use.
constexpr int MaxTilesInView = 400;
// The QCache capacity; each insert costs 1, so up to 512 decoded tiles stay in memory.
constexpr int TilesInMemory = 512;
} // namespace

BaseLayer::BaseLayer(WmsLayer layer, TileCache &cache, TileFetcher &fetcher, QObject *parent)
    : QObject(parent), m_layer(std::move(layer)), m_cache(cache), m_fetcher(fetcher),
      m_tiles(TilesInMemory)
{
    connect(&m_fetcher, &TileFetcher::fetched, this, &BaseLayer::onFetched);
    connect(&m_fetcher, &TileFetcher::failed, this, &BaseLayer::onFailed);
}

BaseLayer::~BaseLayer() = default;

bool BaseLayer::setPlane(Fuso fuso)
{
    // Dropping the tiles and the transform first means that a failed plane leaves no transform, so
    // paint and addressesFor then draw and list nothing.
    m_tiles.clear();
    m_transform.reset();
    m_epsg = preferredCrs(m_layer.crs, fuso);
    // preferredCrs gives 0 when none of the layer's codes suits this plane.
    if (m_epsg == 0) {
        m_note = tr("%1: nessun sistema di riferimento utilizzabile").arg(m_layer.title);
        return false;
    }
    try {
        m_transform = std::make_unique<CrsTransform>(fuso, m_epsg);
    } catch (const Error &e) {
        m_note = e.text();
        return false;
    }
    m_note.clear();
    return true;
}

void BaseLayer::setLocalFit(const std::optional<Similarity> &fit)
{
    m_fitInverse = QTransform();
    if (fit) {
        // The similarity x' = a·x − b·y + tx, y' = b·x + a·y + ty as a QTransform. With a=1, b=0
        // and tx=5 it is a shift of 5 m east.
        const QTransform forward(fit->a, fit->b, -fit->b, fit->a, fit->tx, fit->ty);
        bool invertible = false;
        const QTransform inverse = forward.inverted(&invertible);
        // The determinant is a²+b², so only a = b = 0 fails to invert; the layer is then drawn
        // through the identity.
        if (invertible)
            m_fitInverse = inverse;
    }
    emit changed();
}

void BaseLayer::retry()
{
    // Only the failure set and the note are cleared; requests still waiting in m_asked stay
    // pending.
    m_failed.clear();
    m_note.clear();
}

std::optional<BaseLayer::Request> BaseLayer::requestFor(const TileKey &key) const
{
    // Callers reach this only with a transform set. A tile whose box PROJ cannot transform gives
    // no request and is skipped.
    const std::optional<QRectF> box = m_transform->boxInCrs(tileRect(key));
    if (!box)
        return std::nullopt;
    return Request{getMapUrl(m_layer, m_epsg, *box, QSize(TilePixels, TilePixels)), *box};
}

const BaseLayer::Tile *BaseLayer::keep(const Request &request, const QImage &image)
{
    // The image corners are taken back to the plane through toPlane. When the placement fails, the
    // tile is not stored.
    const std::optional<TilePlacement> placement = placeImage(
        image.size(), request.crsBox, [this](QPointF c) { return m_transform->toPlane(c); });
    if (!placement)
        return nullptr;
    // Converted once when kept, so every later paint reuses the premultiplied image.
    auto *tile = new Tile{image.convertToFormat(QImage::Format_ARGB32_Premultiplied), *placement};
    const QString key = request.url.toString();
    // From here the QCache owns the tile. The pointer is read back from the cache, and a later
    // insert may evict it, so callers use it at once.
    m_tiles.insert(key, tile);
    return m_tiles.object(key);
}

const BaseLayer::Tile *BaseLayer::tileFor(const Request &request)
{
    if (const Tile *tile = m_tiles.object(request.url.toString()))
        return tile;
    if (const std::optional<QByteArray> body = m_cache.read(request.url.toString())) {
        // The disk body is decoded as a 200 answer with no content type. A non-empty note means it
        // is not a usable image, so the tile counts as missing and paint asks for it again.
        const TileAnswer answer = decodeTileAnswer(200, *body, QByteArray());
        if (answer.note.isEmpty())
            return keep(request, answer.image);
    }
    return nullptr;
}

void BaseLayer::paint(QPainter &painter, const QTransform &toDevice, const QRectF &planeView,
                      double metresPerPixel)
{
    if (!m_transform)
        return;
    // An empty text means the scale is within the layer's range. Otherwise the refusal becomes the
    // note and nothing is drawn.
    const QString refusal = scaleRefusal(m_layer, metresPerPixel);
    if (!refusal.isEmpty()) {
        m_note = refusal;
        return;
    }
    // The note setPlane leaves starts with the title and a colon, not a space, so it survives this
    // clearing.
    if (m_note.startsWith(m_layer.title + QLatin1Char(' ')))
        m_note.clear(); // a refusal of another scale
    // The view as the layer sees it, through the local fit.
    const QRectF view = m_fitInverse.inverted().mapRect(planeView);
    const int level = levelFor(metresPerPixel);
    // Qt applies the left factor first. Tile positions go from layer coordinates through the
    // inverse fit into the map plane, and then to the device.
    const QTransform layerToDevice = m_fitInverse * toDevice;
    // Queued requests from an earlier paint are dropped before this view's missing tiles are asked
    // for.
    m_fetcher.dropQueued();
    for (const TileKey &key : tilesCovering(view, level, MaxTilesInView)) {
        const std::optional<Request> request = requestFor(key);
        if (!request)
            continue;
        if (const Tile *tile = tileFor(*request)) {
            tile->placement.paint(painter, tile->image, layerToDevice);
        } else if (!m_failed.contains(request->url)) {
            m_asked.insert(request->url, request->crsBox);
            m_fetcher.fetch(request->url);
        }
    }
}

// The same walk over tiles as paint, but it neither draws nor fetches.
QList<QUrl> BaseLayer::addressesFor(const QRectF &planeView, double metresPerPixel) const
{
    QList<QUrl> urls;
    if (!m_transform)
        return urls;
    const QRectF view = m_fitInverse.inverted().mapRect(planeView);
    for (const TileKey &key : tilesCovering(view, levelFor(metresPerPixel), MaxTilesInView))
        if (const std::optional<Request> request = requestFor(key))
            urls << request->url;
    return urls;
}

void BaseLayer::onFetched(const QUrl &url, const QByteArray &body, const QImage &image)
{
    // Answers for URLs this layer did not ask for, or has already settled, are ignored; the
    // fetcher may serve other layers too.
    const auto asked = m_asked.find(url);
    if (asked == m_asked.end())
        return;
    const Request request{url, *asked};
    m_asked.erase(asked);
    // The raw body always goes to the disk cache. Decoding into memory needs a transform, so
    // without a plane only the disk copy remains.
    m_cache.write(url.toString(), body);
    if (m_transform)
        keep(request, image);
    emit changed();
}

void BaseLayer::onFailed(const QUrl &url, const QString &note)
{
    // A removal count of 0 means the URL was not asked by this layer.
    if (!m_asked.remove(url))
        return;
    m_failed.insert(url);
    m_note = note;
    emit changed();
}

void BaseLayer::paintCredits(QPainter &painter, const QRect &area) const
{
    painter.save();
    QFont small = painter.font();
    // The credit text is 1.5 points smaller but never below 6.5: a 9-point font gives 7.5, and an
    // 8-point font gives 6.5.
    small.setPointSizeF(std::max(6.5, small.pointSizeF() - 1.5));
    painter.setFont(small);
    const QFontMetrics fm = painter.fontMetrics();
    int bottom = area.bottom();
    // The attribution is drawn first at the bottom, with the note stacked above it; an empty line
    // takes no room.
    for (const QString &line : {m_layer.attribution, m_note}) {
        if (line.isEmpty())
            continue;
        const QString text = fm.elidedText(line, Qt::ElideRight, area.width() - 12);
        const QRect box(area.right() - fm.horizontalAdvance(text) - 10, bottom - fm.height() - 2,
                        fm.horizontalAdvance(text) + 8, fm.height() + 2);
        painter.fillRect(box, QColor(255, 255, 255, 200));
        // A brown tone sets the note apart from the grey attribution.
        painter.setPen(line == m_note ? QColor(0x90, 0x40, 0x10) : QColor(0x30, 0x30, 0x30));
        painter.drawText(box, Qt::AlignCenter, text);
        bottom = box.top() - 1;
    }
    painter.restore();
}

} // namespace tavix
