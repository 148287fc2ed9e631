#pragma once

#include "ui/mainwin/ToolWindow.h"

#include <memory>

namespace Ui {
class TMisureForm;
}

namespace tavix {

// The distance calculator: two points typed or dropped from the grid, their plane distance
// recomputed at every change. Created once, hidden and shown.
class TMisureForm : public TafToolWindow
{
    Q_OBJECT
public:
    TMisureForm(TafDBGrid *grid, QWidget *mainWindow);
    ~TMisureForm() override;

    void AzzeraBTClick();

protected:
    void FormShow() override;
    void rowDropped(QWidget *field, const QMap<QString, QString> &row) override;

private:
    void Edit1Change();

    std::unique_ptr<Ui::TMisureForm> m_ui;
};

} // namespace tavix
