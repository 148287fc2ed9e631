#pragma once

#include <QObject>

class QWidget;

namespace tavix {

class CurrentResult;
class TafDBGrid;

// The distance matrix of the rows selected in the grid (2 to 10), gathered with Ctrl+click:
// a Ctrl+click on a row adds it to the selection or takes it away; a plain click and a press
// and move keep the grid's single row.
class DistanceMatrixCommand : public QObject
{
    Q_OBJECT
public:
    DistanceMatrixCommand(const CurrentResult &result, TafDBGrid *grid, QWidget *window);

    void UtilitaMatriceDistanze_ActionExecute();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<int> selectedGridRows() const;

    const CurrentResult &m_result;
    TafDBGrid *m_grid;
    // Compared only, never followed: the grid's viewport sends events while the grid is already
    // half destroyed, when asking the grid for its viewport would be undefined.
    const QObject *m_viewport;
    QWidget *m_window;
};

} // namespace tavix
