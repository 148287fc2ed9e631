#pragma once

#include "core/selection/SelectionRules.h"
#include "ui/mainwin/SelectionDialog.h"

#include <memory>

class QComboBox;
class QListWidget;

namespace Ui {
class TSelListaPFFogliForm;
}

namespace tavix {

// "Selezione per lista di Fogli" / "... di PF": builds a list of sheet or PF entries, possibly of
// several comuni and provinces, from the lists the service gives for one comune (and sheet).
class TSelListaPFFogliForm : public TSelectionDialog
{
    Q_OBJECT
public:
    TSelListaPFFogliForm(TDM_Data &dataModule, ServerAccess &access, ChoiceLists lists,
                         QWidget *parent = nullptr);
    ~TSelListaPFFogliForm() override;

    // Set before showing: true for a list of sheets, false for a list of PF.
    bool SheetMode = true;
    QString ComuneCode;
    // Results of a successful OK.
    bool SeveralComuni = false;
    bool SeveralProvinces = false;

    // The chosen entries, in order.
    QStringList chosenEntries() const;

    void FillForComune();
    void FillPFForSheet();

protected:
    bool FormShow() override;
    bool OkBTClick() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Provincia_ComboBoxChange();
    void Provincia_ComboBoxExit();
    void Comuni_ComboBoxExit();
    void Fogli_CBExit();
    void SB_AggiungiClick();
    void SB_EliminaClick();
    void SB_RipristinaClick();
    void applyMoves(const ListPair &lists, QListWidget *selectIn, int row);
    QString selectedComune() const;

    std::unique_ptr<Ui::TSelListaPFFogliForm> m_ui;
    ChoiceLists m_lists;
    QString m_province; // the province whose comuni the comune list holds
};

} // namespace tavix
