#pragma once

#include "ui/mainwin/ToolWindow.h"

#include <functional>
#include <memory>

namespace Ui {
class TSelCoordForm;
}

namespace tavix {

// The zone dialog: the centre (N, E) and the radius of a circle, typed or dropped from the
// grid; OK narrows the main window's result to the circle. Created once, hidden and shown.
class TSelCoordForm : public TafToolWindow
{
    Q_OBJECT
public:
    TSelCoordForm(TafDBGrid *grid, QWidget *mainWindow);
    ~TSelCoordForm() override;

    // The main window's operation that OK runs; when it throws, the dialog stays open.
    using ZoneFilter = std::function<void(double north, double east, double radius)>;
    void setApplyZoneFilter(ZoneFilter apply) { m_apply = std::move(apply); }

    void OkBTClick();

protected:
    void FormShow() override;
    void rowDropped(QWidget *field, const QMap<QString, QString> &row) override;

private:
    std::unique_ptr<Ui::TSelCoordForm> m_ui;
    QWidget *m_mainWindow;
    ZoneFilter m_apply;
};

} // namespace tavix
