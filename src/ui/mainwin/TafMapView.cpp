/*
 * Shows a result's rows as points in one Gauss-Boaga plane on a Qt graphics scene, with north up
 * because scene y is the negated plane y. reload() converts the table's rows to points and maps
 * each row to its point; rebuildScene() then sorts the points into grid-cell items that all read
 * one shared MapData owned by the view. A selection-ring item, a zone ellipse and a survey path
 * item sit above the cells in z order. drawBackground paints the paper, base layer and metric grid
 * in scene units; drawForeground paints labels, alignment marks, legend and status in viewport
 * pixels. Mouse events either pan through the base view or, while aligning, drag a PF and report
 * where it was dropped.
 */
#include "ui/mainwin/TafMapView.h"

#include "core/geo/TafGeoRows.h"
#include "core/map/BaseLayer.h"
#include "core/map/MapDrawing.h"
#include "core/service/Error.h"
#include "core/service/ResultTable.h"

#include <QApplication>
#include <QGraphicsEllipseItem>
#include <QGraphicsItem>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVarLengthArray>
#include <QWheelEvent>

#include <array>
#include <cmath>
#include <utility>

namespace tavix {

namespace {

// The rectangle around points, slightly widened so that a single point has an area
// (QRectF's union ignores empty rectangles).
template <typename Range, typename ToPoint> QRectF boundsOf(const Range &range, ToPoint toPoint)
{
    // Until the first point is seen, it sets both the minimum and the maximum on each axis.
    bool any = false;
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    for (const auto &item : range) {
        const QPointF p = toPoint(item);
        x0 = any ? std::min(x0, p.x()) : p.x();
        x1 = any ? std::max(x1, p.x()) : p.x();
        y0 = any ? std::min(y0, p.y()) : p.y();
        y1 = any ? std::max(y1, p.y()) : p.y();
        any = true;
    }
    // An empty range gives a null rectangle. One point (3, 4) gives (2.5, 3.5) with size 1×1.
    return any ? QRectF(QPointF(x0, y0), QPointF(x1, y1)).adjusted(-0.5, -0.5, 0.5, 0.5) : QRectF();
}

// Compared as a squared pixel distance in rowAt, so the pick area is a circle of 8 pixels.
constexpr int PickRadius = 8;   // pixels around a click that find a point
constexpr int CellPoints = 100; // points per cell item, about
// The zoom limits that zoomBy enforces, in scene units (metres) per viewport pixel.
constexpr double MinMetresPerPixel = 0.005, MaxMetresPerPixel = 20000;
const QColor Paper(0xf6, 0xf3, 0xec);

QPointF scenePoint(const TafMapPoint &p)
{
    // Qt's y grows downward, so plane (1000, 5000) becomes scene (1000, -5000). Every plane↔scene
    // conversion in this file negates y the same way.
    return {p.plane.x(), -p.plane.y()}; // north up
}

} // namespace

// What the items read: the points and, for the labels, the table with its two fields.
struct MapData
{
    // Points into the view's m_points, set by reload before any cell item is built.
    const std::vector<TafMapPoint> *points = nullptr;
    const ResultTable *table = nullptr;
    // Column indexes in the table, or -1 when the table has no such field.
    int pf = -1, foglio = -1;

    // Builds "pf/foglio". A missing field leaves its side empty, e.g. "12/", and a row past the
    // table's end gives an empty string.
    QString label(int row) const
    {
        if (!table || row >= table->rowCount())
            return QString();
        return (pf >= 0 ? table->textAt(row, pf) : QString()) + QLatin1Char('/') +
               (foglio >= 0 ? table->textAt(row, foglio) : QString());
    }
};

// About a hundred neighbouring points, painted at a fixed size in pixels.
class MapCellItem : public QGraphicsItem
{
public:
    // Lets rowAt pick out the cell items among all the scene's items.
    enum { Type = UserType + 41 };

    // Keeps a reference to the view's MapData, so the item must not outlive the view. Its bounds
    // are the scene rectangle around its own points only.
    MapCellItem(const MapData &data, std::vector<int> indexes)
        : m_data(data), m_indexes(std::move(indexes))
    {
        m_rect = boundsOf(m_indexes,
                          [this](int i) { return scenePoint((*m_data.points)[std::size_t(i)]); });
    }

    int type() const override { return Type; }
    QRectF boundingRect() const override { return m_rect; }
    const std::vector<int> &indexes() const { return m_indexes; }

    // Chooses the drawing style by the pixel area each point gets. A cell that is 200×100 pixels
    // on screen with 100 points gets 200 px² per point, which is below DenseRoom, so it is stamped
    // densely. The world transform is reset so that sizes are in device pixels, and it is restored
    // afterwards.
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        const QTransform toDevice = painter->worldTransform();
        const QRectF onScreen = toDevice.mapRect(m_rect);
        const double roomPerPoint = onScreen.width() * onScreen.height() / double(m_indexes.size());
        painter->save();
        painter->resetTransform();
        if (roomPerPoint < DenseRoom)
            paintDense(painter, toDevice, onScreen);
        else
            paintSparse(painter, toDevice, roomPerPoint);
        painter->restore();
    }

private:
    // Below this many square pixels per point, points are stamped into an image: at that
    // density antialiasing shows nothing and labels would not fit.
    static constexpr double DenseRoom = 400;

    void paintSparse(QPainter *painter, const QTransform &toDevice, double roomPerPoint)
    {
        // Labels appear at 2500 px² per point (about 50×50 pixels) or for a lone point. An empty
        // std::function tells paintMapPoints to draw no labels.
        const bool labels = roomPerPoint >= 2500 || m_indexes.size() == 1;
        // Flips plane y to scene y and then applies the view's transform, so paintMapPoints can
        // take plane coordinates directly.
        const QTransform planeToDevice = QTransform(1, 0, 0, -1, 0, 0) * toDevice;
        paintMapPoints(*painter, planeToDevice, *m_data.points, m_indexes,
                       labels ? [this](int row) { return m_data.label(row); }
                              : std::function<QString(int)>());
    }

    // Each point a 5-pixel dot with a dark rim, written straight into a small image.
    void paintDense(QPainter *painter, const QTransform &toDevice, const QRectF &onScreen)
    {
        // Widened by 3 pixels so that dots on the cell's edge, which reach 2 pixels from their
        // centre, still fit. toAlignedRect rounds outward.
        const QRect area = onScreen.adjusted(-3, -3, 3, 3).toAlignedRect();
        if (area.isEmpty())
            return;
        QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // Colours are looked up by p.reliability, so each point's reliability must be below
        // RelClasses.
        std::array<quint32, RelClasses> colours;
        for (int c = 0; c < RelClasses; ++c)
            colours[std::size_t(c)] = reliabilityColour(ReliabilityClass(c)).rgba();
        const quint32 rim = qRgba(0x30, 0x30, 0x30, 0xff);
        // Pixels are written as raw 32-bit words, which needs the premultiplied ARGB32 format.
        // Lines may be padded, so the stride in pixels comes from bytesPerLine.
        auto *bits = reinterpret_cast<quint32 *>(image.bits());
        const qsizetype stride = image.bytesPerLine() / 4;
        const int w = image.width(), h = image.height();
        // Only the scale and translation terms of the transform are used; any rotation or shear
        // would be ignored.
        const double sx = toDevice.m11(), sy = toDevice.m22();
        const double ox = toDevice.dx() - area.left(), oy = toDevice.dy() - area.top();
        for (int i : m_indexes) {
            const TafMapPoint &p = (*m_data.points)[std::size_t(i)];
            const int x = int(std::lround(sx * p.plane.x() + ox));
            // Scene y is the negated plane y. For example, sx = 0.1, plane x = 1000, dx = 50 and
            // area.left = 40 give pixel x = 110.
            const int y = int(std::lround(-sy * p.plane.y() + oy));
            // Skips centres within 2 pixels of the image edge, so the 5×5 stamp never writes
            // outside the buffer.
            if (x < 2 || y < 2 || x >= w - 2 || y >= h - 2)
                continue;
            quint32 *centre = bits + y * stride + x;
            // The |dx|+|dy| < 4 test drops the four corners of the 5×5 square. That leaves 21
            // pixels: the inner 3×3 takes the class colour and the other 12 form the rim.
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    if (std::abs(dx) + std::abs(dy) < 4)
                        centre[dy * stride + dx] =
                            std::abs(dx) < 2 && std::abs(dy) < 2 ? colours[p.reliability] : rim;
        }
        // The transform is reset here, so the image is placed in device pixels at the widened
        // area's corner.
        painter->drawImage(area.topLeft(), image);
    }

public:
private:
    // Shared with every cell; the indexes below point into its points vector.
    const MapData &m_data;
    std::vector<int> m_indexes;
    QRectF m_rect;
};

// Rings around the selected points, the current one thicker.
class MapSelectionItem : public QGraphicsItem
{
public:
    // prepareGeometryChange must come before the bounds change, so the scene's index drops the old
    // rectangle.
    void set(std::vector<QPointF> points, std::optional<QPointF> current)
    {
        prepareGeometryChange();
        m_points = std::move(points);
        m_current = current;
        m_rect = boundsOf(m_points, [](const QPointF &p) { return p; });
        update();
    }

    QRectF boundingRect() const override { return m_rect; }

    // Draws in device pixels, so the rings keep radii of 8 and 11 pixels at any zoom.
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        const QTransform toDevice = painter->worldTransform();
        painter->save();
        painter->resetTransform();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(QColor(0x10, 0x4e, 0xc8), 2.5));
        for (const QPointF &p : m_points)
            painter->drawEllipse(toDevice.map(p), 8, 8);
        if (m_current) {
            painter->setPen(QPen(QColor(0x10, 0x4e, 0xc8), 4));
            painter->drawEllipse(toDevice.map(*m_current), 11, 11);
        }
        painter->restore();
    }

private:
    std::vector<QPointF> m_points;
    std::optional<QPointF> m_current;
    QRectF m_rect;
};

// m_data is created here, before rebuildScene, because cell items hold a reference to it.
TafMapView::TafMapView(QWidget *parent) : QGraphicsView(parent), m_data(std::make_unique<MapData>())
{
    try {
        // If this throws, m_converter stays null. reload then finds no points and the status line
        // shows the error text.
        m_converter = std::make_unique<GaussBoagaConverter>();
    } catch (const Error &e) {
        m_unavailable = e.text(); // the map says so instead of drawing
    }
    setObjectName(QStringLiteral("TafMapView"));
    setScene(new QGraphicsScene(this));
    setViewportUpdateMode(FullViewportUpdate); // points keep their size in pixels
    setDragMode(ScrollHandDrag);
    // wheelEvent re-centres after each zoom itself, so scaling about the view centre is what it
    // expects.
    setTransformationAnchor(AnchorViewCenter); // the wheel keeps the place under the mouse instead
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setRenderHint(QPainter::Antialiasing);
    setMinimumSize(240, 200);
    // A click on the map must not take the focus: leaving the province list reloads the comuni.
    setFocusPolicy(Qt::NoFocus);
    // Creates m_selection, which setSelectedRows needs, and an initial scene rectangle around the
    // origin.
    rebuildScene();
}

TafMapView::~TafMapView() = default;

QSize TafMapView::sizeHint() const
{
    return {460, 420};
}

void TafMapView::reload(const ResultTable &table)
{
    // The table is not owned; its pointer is kept alongside MapData's.
    m_table = &table;
    m_points = m_converter ? tafMapPoints(table, *m_converter) : TafMapPoints{};
    // Every row starts without a point (-1). Each point then writes its index at its own row, so a
    // point's row must be below m_points.rows.
    m_pointOfRow.assign(std::size_t(m_points.rows), -1);
    for (std::size_t i = 0; i < m_points.points.size(); ++i)
        m_pointOfRow[std::size_t(m_points.points[i].row)] = int(i);
    // MapData must point at the new points before rebuildScene builds cells from them.
    m_data->points = &m_points.points;
    m_data->table = &table;
    m_data->pf = optionalField(table, QStringLiteral("PF"));
    m_data->foglio = optionalField(table, QStringLiteral("Foglio"));
    // The old selection no longer matches the new rows; rebuildScene replaces the ring item with
    // an empty one.
    m_selected.clear();
    m_current = -1;
    if (m_baseLayer)
        m_baseLayer->setPlane(m_points.fuso);
    rebuildScene();
    fit();
}

// The layer is not owned. Its destroyed signal clears the pointer, so painting never reaches a
// deleted layer.
void TafMapView::setBaseLayer(BaseLayer *layer)
{
    if (m_baseLayer)
        disconnect(m_baseLayer, nullptr, this, nullptr);
    m_baseLayer = layer;
    if (m_baseLayer) {
        m_baseLayer->setPlane(m_points.fuso);
        // A change in the layer repaints only the viewport; the scene itself is not rebuilt.
        connect(m_baseLayer, &BaseLayer::changed, viewport(), qOverload<>(&QWidget::update));
        connect(m_baseLayer, &QObject::destroyed, this, [this] { m_baseLayer = nullptr; });
    }
    viewport()->update();
}

void TafMapView::setAligning(bool on)
{
    m_aligning = on;
    // Switching mode cancels any PF drag in progress.
    m_dragRow = -1;
    viewport()->update();
}

void TafMapView::setAlignmentMarks(const QList<AlignmentMark> &marks)
{
    m_alignmentMarks = marks;
    viewport()->update();
}

// Flips scene y back to plane y. Scene top -5000 and bottom -4000 become a plane rectangle from y
// 4000 to 5000.
QRectF TafMapView::planeRect(const QRectF &sceneRect) const
{
    return QRectF(sceneRect.left(), -sceneRect.bottom(), sceneRect.width(), sceneRect.height());
}

void TafMapView::rebuildScene()
{
    QGraphicsScene *s = scene();
    // clear() deletes every item, including the zone and survey items, so their pointers are reset
    // here and the items are rebuilt below.
    s->clear();
    m_zone = nullptr;
    m_surveyItem = nullptr;
    // Cells of a square grid sized for about CellPoints points each.
    const QRectF bounds = m_points.bounds;
    const std::size_t n = m_points.points.size();
    if (n > 0) {
        // Kept at least 1 so that points on one line, or a single point, still give a cell size.
        const double area = std::max(bounds.width() * bounds.height(), 1.0);
        // The side is sized for about CellPoints points per cell if the points were evenly spread,
        // with a minimum of 10 metres. For a 10000×5000 m extent with 2000 points, the side is
        // √(5e7·100/2000) ≈ 1581 m, giving 7 columns × 4 rows.
        const double side = std::max(std::sqrt(area * CellPoints / double(n)), 10.0);
        // The +1 keeps a point on the far edge (offset equal to the width) inside the last column.
        const auto columns = std::size_t(bounds.width() / side) + 1,
                   rows = std::size_t(bounds.height() / side) + 1;
        std::vector<std::vector<int>> cells(columns * rows);
        for (std::size_t i = 0; i < n; ++i) {
            // Offsets are taken in plane coordinates from the bounds' minimum corner, so the row
            // index grows northward.
            const QPointF p = m_points.points[i].plane - bounds.topLeft();
            cells[std::size_t(p.y() / side) * columns + std::size_t(p.x() / side)].push_back(
                int(i));
        }
        // Empty cells get no item; the index vectors are moved into the items.
        for (std::vector<int> &indexes : cells)
            if (!indexes.empty())
                s->addItem(new MapCellItem(*m_data, std::move(indexes)));
    }
    m_selection = new MapSelectionItem;
    // Z order: cells 0, zone 1, selection 2, survey marks 3.
    m_selection->setZValue(2);
    s->addItem(m_selection);
    const QPointF centre = n > 0 ? QPointF(bounds.center().x(), -bounds.center().y()) : QPointF();
    // Leaves room to pan and zoom out beyond the points. A 10000 m extent gives a 50000 m reach,
    // so a 100 km square scene; with no points it is 40 km square around the origin.
    const double reach = std::max(bounds.width(), bounds.height()) * 3 + 20000;
    // The view's own rectangle too: it takes effect at once, before the next event loop turn.
    const QRectF room(centre - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach));
    s->setSceneRect(room);
    setSceneRect(room);
    // Re-creates the zone from its remembered centre, converting it into the new plane, because
    // clear() deleted the ellipse.
    if (m_zoneCircle)
        setZoneCircle(m_zoneCircle->first, m_zoneCircle->second);
    placeSurveyMarks();
}

// Rows that are out of range or have no point get no ring. The current row is kept in m_current
// even when it has no point.
void TafMapView::setSelectedRows(const QList<int> &rows, int current)
{
    m_selected = rows;
    m_current = current;
    std::vector<QPointF> points;
    for (int row : rows)
        if (row >= 0 && std::size_t(row) < m_pointOfRow.size() &&
            m_pointOfRow[std::size_t(row)] >= 0)
            points.push_back(
                scenePoint(m_points.points[std::size_t(m_pointOfRow[std::size_t(row)])]));
    std::optional<QPointF> currentPoint;
    if (current >= 0 && std::size_t(current) < m_pointOfRow.size() &&
        m_pointOfRow[std::size_t(current)] >= 0)
        currentPoint = scenePoint(m_points.points[std::size_t(m_pointOfRow[std::size_t(current)])]);
    m_selection->set(std::move(points), currentPoint);
    viewport()->update();
}

void TafMapView::setZoneCircle(QPointF centre, double radius)
{
    // A centre in the other fuso is brought into the map's plane; one that is no Gauss-Boaga
    // point (a Cassini-Soldner search) has no place on this map.
    const std::optional<Fuso> fuso = fusoOfEast(centre.x());
    std::optional<QPointF> inPlane;
    if (fuso && m_converter)
        inPlane = m_converter->toFuso(*fuso, m_points.fuso, centre.x(), centre.y());
    // !(radius > 0) also rejects NaN. A centre that cannot be brought into the plane clears any
    // earlier circle.
    if (!inPlane || !(radius > 0)) {
        clearZoneCircle();
        return;
    }
    // Keeps the centre as given, not converted, so rebuildScene can convert it again into a
    // different map plane.
    m_zoneCircle = std::pair{centre, radius};
    if (!m_zone) {
        m_zone = new QGraphicsEllipseItem;
        QPen pen(QColor(0xb0, 0x20, 0x60), 2, Qt::DashLine);
        pen.setCosmetic(true);
        m_zone->setPen(pen);
        m_zone->setBrush(QColor(0xb0, 0x20, 0x60, 28));
        m_zone->setZValue(1);
        scene()->addItem(m_zone);
    }
    // The radius is used as is, in metres of the map plane, around the converted centre with y
    // flipped.
    m_zone->setRect(QRectF(inPlane->x() - radius, -inPlane->y() - radius, 2 * radius, 2 * radius));
    viewport()->update();
}

void TafMapView::clearZoneCircle()
{
    m_zoneCircle.reset();
    // Deleting a QGraphicsItem also removes it from its scene.
    delete m_zone;
    m_zone = nullptr;
    viewport()->update();
}

// The fuso comes from the easting. The result is nullopt when the point belongs to neither fuso or
// there is no converter.
std::optional<QPointF> TafMapView::inMapPlane(QPointF gauss) const
{
    const std::optional<Fuso> fuso = fusoOfEast(gauss.x());
    if (!fuso || !m_converter)
        return std::nullopt;
    return m_converter->toFuso(*fuso, m_points.fuso, gauss.x(), gauss.y());
}

void TafMapView::setSurveyMarks(std::optional<QPointF> point, const QPolygonF &triangle)
{
    // Stored as given, so placeSurveyMarks can project them again after a reload changes the
    // plane.
    m_surveyPoint = point;
    m_surveyTriangle = triangle;
    placeSurveyMarks();
}

// The triangle's sides and a cross on the point, drawn with a pen of constant width above the
// points; marks outside the map's plane are left out.
void TafMapView::placeSurveyMarks()
{
    // Deleting the item also deletes its cross child.
    delete m_surveyItem;
    m_surveyItem = nullptr;
    QPainterPath path;
    QPolygonF corners;
    for (const QPointF &corner : m_surveyTriangle)
        if (const auto p = inMapPlane(corner))
            corners << QPointF(p->x(), -p->y());
    // The triangle is drawn only when exactly three corners land in the plane; it is closed by
    // repeating the first corner.
    if (corners.size() == 3) {
        corners << corners.first();
        path.addPolygon(corners);
    }
    const auto point = m_surveyPoint ? inMapPlane(*m_surveyPoint) : std::nullopt;
    // Nothing to show: the old marks are already deleted, so only a repaint is needed.
    if (path.isEmpty() && !point) {
        viewport()->update();
        return;
    }
    // With only a point, the path is empty and the item just carries the cross.
    m_surveyItem = new QGraphicsPathItem(path);
    QPen pen(QColor(0x10, 0x60, 0xd0), 2);
    pen.setCosmetic(true);
    m_surveyItem->setPen(pen);
    m_surveyItem->setBrush(QColor(0x10, 0x60, 0xd0, 30));
    m_surveyItem->setZValue(3);
    scene()->addItem(m_surveyItem);
    if (point) {
        // A cross of constant size on screen: a child that ignores the view's scale.
        QPainterPath cross;
        cross.moveTo(-8, 0);
        cross.lineTo(8, 0);
        cross.moveTo(0, -8);
        cross.lineTo(0, 8);
        auto *mark = new QGraphicsPathItem(cross, m_surveyItem);
        QPen crossPen(QColor(0xd0, 0x30, 0x10), 2);
        crossPen.setCosmetic(true);
        mark->setPen(crossPen);
        // The child ignores the view's scale, so ±8 stays in pixels; its position is the converted
        // point in scene coordinates.
        mark->setFlag(QGraphicsItem::ItemIgnoresTransformations);
        mark->setPos(point->x(), -point->y());
    }
    viewport()->update();
}

bool TafMapView::hasZoneCircle() const
{
    // False both after clearZoneCircle and when the last centre could not be placed in the plane.
    return m_zone != nullptr;
}

void TafMapView::fit()
{
    QRectF r;
    if (!m_points.points.empty())
        r = QRectF(m_points.bounds.left(), -m_points.bounds.bottom(), m_points.bounds.width(),
                   m_points.bounds.height());
    if (m_zone)
        r = r.isNull() ? m_zone->rect() : r | m_zone->rect();
    if (m_points.points.empty() && !m_zone)
        return;
    // Room for the labels and the legend.
    const double margin = std::max({r.width(), r.height()}) * 0.15 + 40;
    fitInView(r.adjusted(-margin, -margin, margin, margin), Qt::KeepAspectRatio);
}

double TafMapView::metresPerPixel() const
{
    // Scene units are metres, so for example a scale of 0.5 means 2 m per pixel. The fallback of 1
    // covers a non-positive scale.
    const double scale = transform().m11();
    return scale > 0 ? 1.0 / scale : 1.0;
}

void TafMapView::zoomBy(double factor)
{
    // A factor above 1 zooms in. A step that would cross a limit is refused, not clamped: at 0.006
    // m/px, a factor of 2 would give 0.003 and is ignored.
    const double next = metresPerPixel() / factor;
    if (next < MinMetresPerPixel || next > MaxMetresPerPixel)
        return;
    scale(factor, factor);
}

int TafMapView::rowAt(QPoint viewportPos) const
{
    // Asks the scene only for cells whose bounds meet a 16×16 pixel square around the position.
    const QRectF around = mapToScene(QRect(viewportPos - QPoint(PickRadius, PickRadius),
                                           QSize(2 * PickRadius, 2 * PickRadius)))
                              .boundingRect();
    int best = -1;
    // Starts at 65, so only points with squared distance up to 64 (within 8 pixels) can win. On a
    // tie, the first point found is kept.
    double bestDistance = PickRadius * PickRadius + 1;
    for (QGraphicsItem *item : scene()->items(around)) {
        if (item->type() != MapCellItem::Type)
            continue;
        for (int i : static_cast<MapCellItem *>(item)->indexes()) {
            const TafMapPoint &p = m_points.points[std::size_t(i)];
            const QPointF d = mapFromScene(scenePoint(p)) - viewportPos;
            const double distance = QPointF::dotProduct(d, d);
            if (distance < bestDistance) {
                bestDistance = distance;
                // Returns the table row, not the point's index.
                best = p.row;
            }
        }
    }
    return best;
}

std::optional<QPoint> TafMapView::viewportPosOf(int row) const
{
    if (row < 0 || std::size_t(row) >= m_pointOfRow.size() || m_pointOfRow[std::size_t(row)] < 0)
        return std::nullopt;
    // mapFromScene rounds to whole viewport pixels.
    return mapFromScene(scenePoint(m_points.points[std::size_t(m_pointOfRow[std::size_t(row)])]));
}

// ---- painting ----------------------------------------------------------------------------------

void TafMapView::drawBackground(QPainter *painter, const QRectF &rect)
{
    painter->fillRect(rect, Paper);
    // The base layer gets the plane-to-device transform and the visible rectangle in plane
    // coordinates.
    if (m_baseLayer && (!m_points.points.empty() || m_zone)) { // no map of nowhere
        const QTransform planeToScene(1, 0, 0, -1, 0, 0);
        m_baseLayer->paint(*painter, planeToScene * painter->worldTransform(), planeRect(rect),
                           metresPerPixel());
    }
    // The grid spacing comes from roundLength applied to the length of 160 pixels. drawForeground
    // uses the same value so its labels sit on these lines.
    const double step = roundLength(metresPerPixel() * 160);
    if (!(step > 0))
        return;
    QPen pen(QColor(0xd8, 0xd2, 0xc4), 1);
    pen.setCosmetic(true);
    painter->setPen(pen);
    QVarLengthArray<QLineF, 64> lines;
    // Starts at the multiple of step at or before the edge, so lines stay at the same places while
    // panning.
    for (double x = std::floor(rect.left() / step) * step; x <= rect.right(); x += step)
        lines.append(QLineF(x, rect.top(), x, rect.bottom()));
    for (double y = std::floor(rect.top() / step) * step; y <= rect.bottom(); y += step)
        lines.append(QLineF(rect.left(), y, rect.right(), y));
    painter->drawLines(lines.constData(), int(lines.size()));
}

void TafMapView::drawForeground(QPainter *painter, const QRectF &)
{
    painter->save();
    // From here on, drawing is in viewport pixels.
    painter->resetTransform();
    QFont small = font();
    small.setPointSizeF(std::max(7.0, small.pointSizeF() - 1));
    painter->setFont(small);
    // Grid values along the top and left edges.
    const double step = roundLength(metresPerPixel() * 160);
    const QRectF view = mapToScene(viewport()->rect()).boundingRect();
    painter->setPen(QColor(0x8a, 0x80, 0x6c));
    if (step > 0) {
        for (double x = std::ceil(view.left() / step) * step; x <= view.right(); x += step)
            painter->drawText(mapFromScene(QPointF(x, view.top())) + QPoint(3, 12),
                              QString::number(x, 'f', 0));
        for (double y = std::ceil(view.top() / step) * step; y <= view.bottom(); y += step)
            painter->drawText(mapFromScene(QPointF(view.left(), y)) + QPoint(3, -3),
                              QString::number(-y, 'f', 0));
    }
    drawAlignment(painter);
    paintMapLegend(*painter);
    paintNorthArrow(*painter, viewport()->size());
    paintScaleBar(*painter, viewport()->size(), metresPerPixel());
    // What is shown, and what is not.
    QStringList status;
    if (!m_unavailable.isEmpty()) {
        status << tr("Mappa non disponibile: %1").arg(m_unavailable);
    } else if (m_points.points.empty()) {
        status << tr("Nessun PF con coordinate Gauss-Boaga da mostrare");
    } else {
        status << tr("Gauss-Boaga fuso %1: %2 PF")
                      .arg(fusoName(m_points.fuso))
                      .arg(m_points.points.size());
        if (m_points.converted > 0)
            status << tr("%1 PF dell'altro fuso convertiti").arg(m_points.converted);
    }
    // Counts the PF left off the map, both those without Gauss-Boaga and those that could not be
    // converted.
    const int unlocated = m_points.withoutGauss + m_points.unconvertible;
    if (unlocated > 0)
        status << tr("%1 PF senza posizione non mostrati").arg(unlocated);
    // Elided to the viewport width less the 8-pixel margins on each side.
    const QString text = painter->fontMetrics().elidedText(
        status.join(QStringLiteral(" - ")), Qt::ElideRight, viewport()->width() - 16);
    const QRect line(0, viewport()->height() - painter->fontMetrics().height() - 4,
                     viewport()->width(), painter->fontMetrics().height() + 4);
    painter->fillRect(line, QColor(255, 255, 255, 215));
    painter->setPen(QColor(0x30, 0x30, 0x30));
    painter->drawText(line.adjusted(8, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    if (m_baseLayer)
        m_baseLayer->paintCredits(*painter, QRect(0, 0, viewport()->width() - 4, line.top() - 2));
    painter->restore();
}

// The local fit's pairs with their residuals, and the PF being dragged.
void TafMapView::drawAlignment(QPainter *painter) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QColor ink(0xc0, 0x10, 0x80);
    for (const AlignmentMark &mark : m_alignmentMarks) {
        // The caller has reset the transform, so mapFromScene gives pixel positions; plane y is
        // negated to get scene y.
        const QPointF at = mapFromScene(QPointF(mark.point.x(), -mark.point.y()));
        const QPointF layer = mapFromScene(QPointF(mark.onLayer.x(), -mark.onLayer.y()));
        painter->setPen(QPen(ink, 2));
        painter->setBrush(Qt::NoBrush);
        // A line from the PF to where its place on the layer is drawn, with a small ring at that
        // place.
        painter->drawLine(at, layer);
        painter->drawEllipse(layer, 4, 4);
        const QString text = tr("%1 m").arg(mark.residual, 0, 'f', 2);
        const QRectF box(at + QPointF(8, 6),
                         QSizeF(painter->fontMetrics().horizontalAdvance(text) + 6,
                                painter->fontMetrics().height()));
        painter->fillRect(box, QColor(255, 255, 255, 220));
        painter->drawText(box, Qt::AlignCenter, text);
    }
    if (m_dragRow >= 0) {
        // The dashed line starts where the dragged row's point is drawn and runs to the cursor.
        if (const auto from = viewportPosOf(m_dragRow)) {
            painter->setPen(QPen(ink, 2, Qt::DashLine));
            painter->drawLine(*from, m_dragPos);
            painter->drawEllipse(QPointF(m_dragPos), 6, 6);
        }
    }
    if (m_aligning) {
        const QString hint = tr("Allinea: trascinare i PF sul loro posto nello sfondo");
        const QRect box(8, 4, painter->fontMetrics().horizontalAdvance(hint) + 10,
                        painter->fontMetrics().height() + 2);
        painter->fillRect(box, QColor(255, 240, 250, 230));
        painter->setPen(ink);
        painter->drawText(box, Qt::AlignCenter, hint);
    }
    painter->restore();
}

// ---- mouse ---------------------------------------------------------------------------------------

void TafMapView::wheelEvent(QWheelEvent *event)
{
    // The place under the mouse stays under it.
    const QPoint at = event->position().toPoint();
    const QPointF before = mapToScene(at);
    // A typical notch of 120 gives 1.0015^120 ≈ 1.2, about 20% per notch; negative deltas zoom
    // out.
    zoomBy(std::pow(1.0015, event->angleDelta().y()));
    // Scaling happens about the view centre, so the centre is moved by how far the spot under the
    // mouse drifted. If zoomBy refused the step, the shift is nil.
    centerOn(mapToScene(viewport()->rect().center()) + before - mapToScene(at));
    event->accept();
}

void TafMapView::mousePressEvent(QMouseEvent *event)
{
    // Recorded for every press, so release can tell a click from a drag.
    m_pressPos = event->position().toPoint();
    // Only while aligning and only with a point under a left press; otherwise the base view starts
    // a hand-drag pan.
    m_dragRow = m_aligning && event->button() == Qt::LeftButton ? rowAt(m_pressPos) : -1;
    if (m_dragRow >= 0) {
        m_dragPos = m_pressPos;
        event->accept();
        return; // no panning while a PF is dragged
    }
    QGraphicsView::mousePressEvent(event);
}

void TafMapView::mouseMoveEvent(QMouseEvent *event)
{
    // Without a PF drag, the base view handles the move, which pans the map.
    if (m_dragRow < 0) {
        QGraphicsView::mouseMoveEvent(event);
        return;
    }
    m_dragPos = event->position().toPoint();
    viewport()->update();
}

void TafMapView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_dragRow >= 0) {
        // Resets the drag state first, so the repaint below no longer draws the drag line.
        const int row = std::exchange(m_dragRow, -1);
        const QPointF to = mapToScene(event->position().toPoint());
        const std::optional<QPoint> from = viewportPosOf(row);
        // A drop shorter than the start-drag distance counts as a click and emits nothing.
        if (from && (event->position().toPoint() - m_pressPos).manhattanLength() >=
                        QApplication::startDragDistance()) {
            const QPointF point =
                scenePoint(m_points.points[std::size_t(m_pointOfRow[std::size_t(row)])]);
            // Both positions are reported in plane coordinates, with y negated back.
            emit alignmentDropped(row, QPointF(point.x(), -point.y()), QPointF(to.x(), -to.y()));
        }
        viewport()->update();
        return;
    }
    // The base view runs first so any panning ends. Only a short left click goes on to pick a row.
    QGraphicsView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton ||
        (event->position().toPoint() - m_pressPos).manhattanLength() >=
            QApplication::startDragDistance())
        return;
    const int row = rowAt(event->position().toPoint());
    // Ctrl asks to add or remove the row instead of replacing the selection.
    if (row >= 0)
        emit rowClicked(row, event->modifiers() & Qt::ControlModifier);
    // planeClicked is emitted even when no row was hit, but never on a map without points.
    if (m_points.points.empty())
        return;
    const QPointF scene = mapToScene(event->position().toPoint());
    emit planeClicked(QPointF(scene.x(), -scene.y()));
}

void TafMapView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double-click off any point goes to the base view.
    const int row = event->button() == Qt::LeftButton ? rowAt(event->position().toPoint()) : -1;
    if (row >= 0)
        emit rowActivated(row);
    else
        QGraphicsView::mouseDoubleClickEvent(event);
}

} // namespace tavix
