#pragma once

#include "ui/mainwin/SelectionDialog.h"

#include <memory>

class TFoglio;

namespace Ui {
class TSelRangeFogliForm;
}

namespace tavix {

// "Selezione per intervallo fogli": the sheets from one to another of a comune chosen here.
class TSelRangeFogliForm : public TSelectionDialog
{
    Q_OBJECT
public:
    TSelRangeFogliForm(TDM_Data &dataModule, ServerAccess &access, ChoiceLists lists,
                       QWidget *parent = nullptr);
    ~TSelRangeFogliForm() override;

    QString comune() const;
    QString foglioDa() const;
    QString foglioA() const;

protected:
    bool FormShow() override;
    bool OkBTClick() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Provincia_ComboBoxChange();
    void Provincia_ComboBoxExit();
    void pickSheetInto(TFoglio *field);

    std::unique_ptr<Ui::TSelRangeFogliForm> m_ui;
    ChoiceLists m_lists;
    QString m_province; // the province whose comuni the comune list holds
};

} // namespace tavix
