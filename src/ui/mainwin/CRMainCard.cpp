// The main window opens the card of the current row.
#include "ui/mainwin/CRMain.h"
#include "ui_CRMain.h"

#include "core/account/ServerAccess.h"
#include "core/service/DMTAFQueryPhp.h"
#include "core/service/Error.h"
#include "ui/card/CRSchedaPF.h"
#include "ui/mainwin/TafDBGrid.h"
#include "ui/shell/TavixApplication.h"

namespace tavix {

namespace {

QStringList itemsOf(const QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

} // namespace

void TCRMainForm::OpenSchedaPF()
{
    const int row = m_grid->currentRow();
    if (!ClientDataSet.isActive() || row < 0 || row >= ClientDataSet.rowCount())
        return;
    const CardRow point = CardRowAt(ClientDataSet, row);
    QString comuneName;
    try {
        comuneName = m_data.QueryComuneName(point.comune);
    } catch (const Error &e) {
        // Without its comune the card would print a document that does not name it.
        TavixApplication::reportError(e.text());
        return;
    }
    SchedaPFContext context{m_settings,
                            m_data,
                            [this] { return m_access.CheckServerAccess(); },
                            PrintBaseAddress,
                            &PrintedCards,
                            itemsOf(m_ui->Provincia_CB),
                            itemsOf(m_ui->Comune_CB)};
    TSchedaPFForm card(std::move(context), this);
    card.SetPoint(point, comuneName);
    card.exec();
}

} // namespace tavix
