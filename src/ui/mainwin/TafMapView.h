#pragma once

#include "core/geo/TafMapPoints.h"

#include <QGraphicsView>
#include <QList>
#include <QPolygonF>

#include <memory>
#include <optional>

class QGraphicsEllipseItem;
class QGraphicsPathItem;

namespace tavix {

class BaseLayer;
class ResultTable;
class MapSelectionItem;
struct MapData;

// The map of a result ("TafMapView"): the shown rows as points of one Gauss-Boaga plane,
// coloured by planimetric reliability and labelled PF/foglio when there is room; a metric
// grid, a scale bar, a north arrow and the legend; the zone circle when one is set.
//
// The points live in cell items of about a hundred points each, so that the scene's index
// hands painting, panning and zooming only the cells in view. Rows are the table's shown rows
// (as the grid counts them). Wheel zooms under the mouse, dragging pans, fit() shows every
// point. A click selects the nearest point's row (Ctrl adds or removes it), a double-click
// asks for its card.
class TafMapView : public QGraphicsView
{
    Q_OBJECT
public:
    explicit TafMapView(QWidget *parent = nullptr);
    ~TafMapView() override;
    QSize sizeHint() const override;

    // Reads the table's shown rows again; call after every change of the table.
    void reload(const ResultTable &table);
    const TafMapPoints &points() const { return m_points; }

    // Selection shown on the map (rows as the grid counts them); no signal is sent.
    void setSelectedRows(const QList<int> &rows, int current);
    QList<int> selectedRows() const { return m_selected; }

    // The circle of a zone search: centre in Gauss-Boaga of either fuso (x east, y north),
    // radius in metres. A centre that is no Gauss-Boaga point clears the circle.
    void setZoneCircle(QPointF centre, double radius);
    void clearZoneCircle();
    bool hasZoneCircle() const;

    // A survey point and its fiducial triangle, in Gauss-Boaga of either fuso (x east, y
    // north); an empty triangle draws the point alone, no point and no triangle clear both.
    void setSurveyMarks(std::optional<QPointF> point, const QPolygonF &triangle);
    std::optional<QPointF> surveyPoint() const { return m_surveyPoint; }
    QPolygonF surveyTriangle() const { return m_surveyTriangle; }
    // The plane of the map: Gauss-Boaga of this fuso.
    Fuso planeFuso() const { return m_points.fuso; }

    // The base layer drawn under the points, its attribution and note over them; not owned,
    // nullptr for none.
    void setBaseLayer(BaseLayer *layer);
    BaseLayer *baseLayer() const { return m_baseLayer; }

    // While aligning, dragging a PF drops it where it lies on the base layer
    // (alignmentDropped); panning stays on the empty map.
    void setAligning(bool on);
    bool aligning() const { return m_aligning; }
    // The local fit's pairs shown: each PF (plane) with a line to where its place on the base
    // layer is drawn now, and its residual in metres.
    struct AlignmentMark
    {
        QPointF point;
        QPointF onLayer;
        double residual = 0;
    };
    void setAlignmentMarks(const QList<AlignmentMark> &marks);
    const QList<AlignmentMark> &alignmentMarks() const { return m_alignmentMarks; }

    void fit();
    void zoomBy(double factor);
    // Metres per pixel at the current zoom.
    double metresPerPixel() const;
    // The row under a viewport position (within a few pixels), -1 when there is none.
    int rowAt(QPoint viewportPos) const;
    // Where a row's point is drawn in viewport coordinates; nullopt when it has none.
    std::optional<QPoint> viewportPosOf(int row) const;

signals:
    void rowClicked(int row, bool toggle);
    void rowActivated(int row);
    // A click (not a drag) anywhere on the map: the place in the map's plane (x east, y north).
    void planeClicked(QPointF gauss);
    // A PF dragged while aligning: its row, where it is drawn and where it was dropped (plane).
    void alignmentDropped(int row, QPointF from, QPointF to);

protected:
    void drawBackground(QPainter *painter, const QRectF &rect) override;
    void drawForeground(QPainter *painter, const QRectF &rect) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void rebuildScene();
    void drawAlignment(QPainter *painter) const;
    QRectF planeRect(const QRectF &sceneRect) const;
    void placeSurveyMarks();
    std::optional<QPointF> inMapPlane(QPointF gauss) const;

    const ResultTable *m_table = nullptr;
    std::unique_ptr<GaussBoagaConverter> m_converter; // null when PROJ is unusable
    QString m_unavailable;
    TafMapPoints m_points;
    std::vector<int> m_pointOfRow; // row -> index in m_points.points, -1 without a point
    QList<int> m_selected;
    int m_current = -1;
    MapSelectionItem *m_selection = nullptr;
    QGraphicsEllipseItem *m_zone = nullptr;
    std::optional<std::pair<QPointF, double>> m_zoneCircle; // centre (east, north), radius
    std::optional<QPointF> m_surveyPoint;                   // Gauss-Boaga, as given
    QPolygonF m_surveyTriangle;
    QGraphicsPathItem *m_surveyItem = nullptr;
    std::unique_ptr<MapData> m_data;
    QPoint m_pressPos;
    BaseLayer *m_baseLayer = nullptr;
    bool m_aligning = false;
    int m_dragRow = -1;
    QPoint m_dragPos;
    QList<AlignmentMark> m_alignmentMarks;
};

} // namespace tavix
