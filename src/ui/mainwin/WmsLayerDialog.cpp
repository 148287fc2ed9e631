/*
 * Collects a WMS base layer from the dialog's fields. layer() rebuilds the WmsLayer from the
 * current text on each call. accept() checks it with baseLayerFault and then with two checks of
 * its own, and the first fault found goes into the error label. The dialog closes only when no
 * fault is found.
 */
#include "ui/mainwin/WmsLayerDialog.h"

#include "core/map/BaseLayerCatalogue.h"
#include "ui/mainwin/ui_WmsLayerDialog.h"
#include "ui/shell/Help.h"

#include <QLocale>

namespace tavix {

WmsLayerDialog::WmsLayerDialog(QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::WmsLayerDialog>())
{
    m_ui->setupUi(this);
    connect(m_ui->Pulsanti_BB, &QDialogButtonBox::accepted, this, &WmsLayerDialog::accept);
    connect(m_ui->Pulsanti_BB, &QDialogButtonBox::rejected, this, &WmsLayerDialog::reject);
    SetHelpTopic(this, 42);
}

WmsLayerDialog::~WmsLayerDialog() = default;

WmsLayer WmsLayerDialog::layer() const
{
    WmsLayer l;
    l.title = m_ui->Titolo_ED->text().trimmed();
    // StrictMode marks a malformed address as an invalid QUrl instead of correcting it tolerantly.
    l.address = QUrl(m_ui->Indirizzo_ED->text().trimmed(), QUrl::StrictMode);
    l.version = m_ui->Versione_CB->currentText();
    l.layers = m_ui->Layer_ED->text().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    l.format = m_ui->Formato_CB->currentText().trimmed();
    // Codes are separated by spaces: "EPSG:32632" gives 32632, while text that is not a number
    // once the prefix is removed gives 0.
    for (const QString &code : m_ui->Crs_ED->text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        l.crs << QString(code).remove(QStringLiteral("EPSG:")).toInt();
    l.attribution = m_ui->Attribuzione_ED->text().trimmed();
    // The C locale reads "5000.5" with a dot whatever the user's locale; empty or unreadable text
    // gives 0.
    l.maxScale = QLocale::c().toDouble(m_ui->ScalaMax_ED->text().trimmed());
    return l;
}

void WmsLayerDialog::accept()
{
    const WmsLayer l = layer();
    QString fault = baseLayerFault(l);
    // These checks run only when baseLayerFault found nothing, so the label always shows the first
    // fault.
    if (fault.isEmpty() &&
        (l.title.contains(QLatin1Char('|')) || l.title.contains(QLatin1String(";;")) ||
         l.attribution.contains(QLatin1Char('|')) || l.attribution.contains(QLatin1String(";;"))))
        fault = tr("nome e attribuzione non possono contenere | o ;;");
    // Written as a negation so that NaN fails along with negatives such as -1.
    if (fault.isEmpty() && !(l.maxScale >= 0))
        fault = tr("scala massima non valida");
    // On success the empty text clears any message left from an earlier attempt.
    m_ui->Errore_LB->setText(fault);
    if (fault.isEmpty())
        QDialog::accept();
}

} // namespace tavix
