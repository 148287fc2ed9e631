#pragma once

#include "ui/mainwin/SelectionDialog.h"

#include <memory>

namespace Ui {
class TSelAttendibilitaForm;
}

namespace tavix {

// "Selezione per attendibilità": the PF of the main window's comune whose planimetric
// reliability lies between two of the values the service offers.
class TSelAttendibilitaForm : public TSelectionDialog
{
    Q_OBJECT
public:
    TSelAttendibilitaForm(TDM_Data &dataModule, ServerAccess &access, QWidget *parent = nullptr);
    ~TSelAttendibilitaForm() override;

    void setComune(const QString &name);
    QString comune() const;
    QString valueDa() const;
    QString valueA() const;

protected:
    bool FormShow() override;
    bool OkBTClick() override;

private:
    std::unique_ptr<Ui::TSelAttendibilitaForm> m_ui;
};

} // namespace tavix
