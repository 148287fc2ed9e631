#pragma once

#include "core/survey/TriangleSearch.h"

#include <QDialog>
#include <QPolygonF>

#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace tavix {

class CurrentResult;
class GaussBoagaConverter;

// "Triangolo fiduciale": the survey point (typed, taken from the grid's current row or clicked
// on the map), the admissible triangles of PF around it ranked best first, and the chosen one
// handed on: drawn on the map and its PF selected in the grid (by whoever listens), its cards
// printed, its PF exported for the field, its distances checked. The search runs again at each
// change of the point, the radius, the count or the result. Created once, hidden and shown.
class TTriangoloFiducialeForm : public QDialog
{
    Q_OBJECT
public:
    TTriangoloFiducialeForm(const CurrentResult &result, QWidget *mainWindow);
    ~TTriangoloFiducialeForm() override;

    // The point in Gauss-Boaga of either fuso (a click on the map): taken when "Dalla mappa"
    // is on, or always when `always`.
    void takeMapPoint(QPointF gauss, bool always = false);
    // The point of a shown row of the result (the grid's current one).
    void takeRowPoint(int row);

    const std::vector<Triangle> &triangles() const { return m_triangles; }
    std::optional<Triangle> chosenTriangle() const;
    // The survey point as the reports state it; empty when none is given.
    QString surveyPointText() const;
    void chooseTriangle(int rank); // 0 is the best

signals:
    // The point and the chosen triangle in Gauss-Boaga (empty when the plane is Cassini-Soldner
    // or nothing is chosen), and the triangle's rows.
    void marksChanged(std::optional<QPointF> point, const QPolygonF &triangle);
    void rowsChosen(const QList<int> &rows);
    void rowPointWanted();                            // "Dal PF selezionato"
    void cardsWanted(const QList<int> &rows);         // "Schede"
    void distanceCheckWanted(const QList<int> &rows); // "Verifica distanze"

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void buildControls();
    void resultChanged();
    void search();
    void showTriangles();
    void triangleSelected();
    void exportGpx();
    std::optional<QPointF> gaussOf(const SurveyPosition &position) const;
    QList<int> chosenRows() const;

    const CurrentResult &m_result;
    std::unique_ptr<GaussBoagaConverter> m_converter;
    std::unique_ptr<class TriangleIndex> m_index;
    std::vector<Triangle> m_triangles;
    std::optional<SurveyPosition> m_position;

    QLineEdit *m_north = nullptr;
    QLineEdit *m_east = nullptr;
    QComboBox *m_plane = nullptr;
    QPushButton *m_fromMap = nullptr;
    QSpinBox *m_radius = nullptr;
    QSpinBox *m_count = nullptr;
    QTableWidget *m_list = nullptr;
    QLabel *m_status = nullptr;
    QList<QPushButton *> m_forChosen;
};

} // namespace tavix
