#pragma once

#include "ui/mainwin/SelectionDialog.h"

#include <memory>

class QListWidget;

namespace Ui {
class TListaPFoFogli_Form;
}

namespace tavix {

// "Selezione dati": the existing sheets of a comune, or the existing PF of one of its sheets;
// answers the one the user picks.
class TListaPFoFogli_Form : public TSelectionDialog
{
    Q_OBJECT
public:
    TListaPFoFogli_Form(TDM_Data &dataModule, ServerAccess &access, QWidget *parent = nullptr);
    ~TListaPFoFogli_Form() override;

    bool SheetMode = true;
    QString ComuneName;
    QString PFSheet;
    // The picked entry; empty until OK succeeds.
    QString ChosenValue;

    QListWidget *list() const;

protected:
    bool FormShow() override;
    bool OkBTClick() override;

private:
    std::unique_ptr<Ui::TListaPFoFogli_Form> m_ui;
};

} // namespace tavix
