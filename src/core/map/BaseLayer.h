#pragma once

#include "core/geo/GaussBoaga.h"
#include "core/map/PlaneFit.h"
#include "core/map/TileGrid.h"
#include "core/map/TilePlacement.h"
#include "core/map/WmsRequest.h"

#include <QCache>
#include <QObject>
#include <QSet>
#include <QTransform>

#include <memory>
#include <optional>

class QPainter;

namespace tavix {

class CrsTransform;
class TileCache;
class TileFetcher;

// One WMS layer under the map's points: the tiles of the view taken from memory, then from
// the disk cache, the missing ones asked of the fetcher (never waited for: changed() says
// when one arrived). A failure or a scale outside the layer's range is kept as a quiet note.
class BaseLayer : public QObject
{
    Q_OBJECT
public:
    BaseLayer(WmsLayer layer, TileCache &cache, TileFetcher &fetcher, QObject *parent = nullptr);
    ~BaseLayer() override;

    const WmsLayer &layer() const { return m_layer; }
    // The map's plane; the CRS asked of the server follows it. False when PROJ cannot take
    // the plane to any CRS the server offers (the note says so).
    bool setPlane(Fuso fuso);
    // The local fit: the similarity that takes the map's points onto their place on this
    // layer; the layer is drawn through its inverse.
    void setLocalFit(const std::optional<Similarity> &fit);
    int epsg() const { return m_epsg; }

    // Draws the tiles at hand for the view (a plane rectangle, x east, y north) and asks for
    // the others. toDevice takes plane points to the painter's device.
    void paint(QPainter &painter, const QTransform &toDevice, const QRectF &planeView,
               double metresPerPixel);
    // The attribution and the note, bottom right of the device area.
    void paintCredits(QPainter &painter, const QRect &area) const;
    QString note() const { return m_note; }
    // The addresses of the tiles this view needs (to fill a cache ahead, or to measure).
    QList<QUrl> addressesFor(const QRectF &planeView, double metresPerPixel) const;
    // Forgets failures, so that the next paint asks again.
    void retry();

signals:
    void changed();

private:
    struct Tile
    {
        QImage image;
        TilePlacement placement;
    };
    struct Request
    {
        QUrl url;
        QRectF crsBox;
    };
    std::optional<Request> requestFor(const TileKey &key) const;
    const Tile *tileFor(const Request &request);
    const Tile *keep(const Request &request, const QImage &image);
    void onFetched(const QUrl &url, const QByteArray &body, const QImage &image);
    void onFailed(const QUrl &url, const QString &note);

    WmsLayer m_layer;
    TileCache &m_cache;
    TileFetcher &m_fetcher;
    std::unique_ptr<CrsTransform> m_transform;
    int m_epsg = 0;
    QTransform m_fitInverse;
    QCache<QString, Tile> m_tiles;
    QHash<QUrl, QRectF> m_asked; // on the wire: the CRS box each covers
    QSet<QUrl> m_failed;
    QString m_note;
};

} // namespace tavix
