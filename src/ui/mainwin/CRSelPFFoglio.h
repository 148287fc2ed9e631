#pragma once

#include "ui/mainwin/SelectionDialog.h"

#include <memory>

namespace Ui {
class TSelPFFoglioForm;
}

namespace tavix {

// "Selezione PF/Foglio": one PF on one sheet of the main window's comune.
class TSelPFFoglioForm : public TSelectionDialog
{
    Q_OBJECT
public:
    TSelPFFoglioForm(TDM_Data &dataModule, ServerAccess &access, QWidget *parent = nullptr);
    ~TSelPFFoglioForm() override;

    void setComune(const QString &name);
    QString comune() const;
    QString foglio() const;
    QString pf() const;

private:
    void Foglio_EditChange();
    void ListaFogli_BTClick();
    void ListaPF_BTClick();

    std::unique_ptr<Ui::TSelPFFoglioForm> m_ui;
};

} // namespace tavix
