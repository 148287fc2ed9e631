#pragma once

#include <QDialog>
#include <QMap>
#include <QPointer>

class QLabel;
class TVXGenericNumEdit;

namespace tavix {

class TafDBGrid;

// What the zone and distance windows share: non-modal above the main window, coordinates
// dropped from the result grid (and from nothing else), the long hints in the panel at the
// top, and the choice of coordinate pair made when shown.
class TafToolWindow : public QDialog
{
    Q_OBJECT
public:
    TafToolWindow(TafDBGrid *grid, QWidget *parent);

    // Which pair a dropped row gives: false Cassini, true Gauss-Boaga. Set when shown, from
    // the grid's current row.
    bool UseGauss = false;

protected:
    // What the window does each time it is opened; not when it comes back from being
    // minimised, which would lose what the user had entered.
    virtual void FormShow() = 0;
    void showEvent(QShowEvent *event) override;

    // A grid row dropped on one of the fields given to acceptRowDrops.
    virtual void rowDropped(QWidget *field, const QMap<QString, QString> &row) = 0;

    void acceptRowDrops(QWidget *field);
    // The Insert key (and with it Shift+Insert and Ctrl+Insert) does nothing in the field.
    void discardInsert(QWidget *field) { m_insertDiscarded << field; }
    // The settings every coordinate field of these windows has.
    void setupCoordinateEdit(TVXGenericNumEdit *edit);
    void setStatusPanel(QLabel *panel) { m_statusPanel = panel; }
    // UseGauss := choosesGauss(the grid's current row) when a result is loaded. The focus stays
    // where it is: the grid arms its drag at every press, and taking the focus from the main
    // window's province list would run its exit handler (the comuni reloaded, the comune and
    // the result commands lost).
    void prepareShow(bool (*choosesGauss)(const QMap<QString, QString> &row));

    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<TafDBGrid> m_grid;
    QLabel *m_statusPanel = nullptr;
    QList<QWidget *> m_dropFields;
    QList<QWidget *> m_insertDiscarded;
};

} // namespace tavix
