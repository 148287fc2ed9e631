// The card's print commands: the checks, the fields, the request, the document opened.
#include "ui/card/CRSchedaPF.h"
#include "ui_CRSchedaPF.h"

#include "core/card/CardPrintRequest.h"
#include "core/card/ShellOpen.h"
#include "core/install/ProgramData.h"
#include "core/service/DMTAFQueryPhp.h"
#include "core/service/Error.h"
#include "core/service/ServiceConstants.h"
#include "core/settings/CRGestioneRegistro.h"
#include "core/settings/SettingsFormRules.h"
#include "ui/controls/ZRMessageBox.h"
#include "ui/settings/CRImpostazioniGenerali.h"

#include <QApplication>
#include <QFileInfo>
#include <QUrl>

namespace tavix {

namespace {

// The hourglass while a request blocks the window.
struct BusyCursor
{
    // Restores the cursor when the scope ends, also on an exception. Copying is disabled so each
    // set is undone exactly once.
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

} // namespace

// Gathers the shown technician and references, the stored registration number, and whether map
// extract and photograph images exist. CheckPrintData decides. On failure the message is shown
// and, when the check names a widget that exists, that widget takes the focus.
bool TSchedaPFForm::checkPrintData()
{
    PrintCheckInput in;
    in.tecnico = m_ui->TecnicoEdit->text();
    in.rifPlanim = m_ui->Memo_RifPlanim->toPlainText();
    in.rifAltim = m_ui->Memo_RifAltim->toPlainText();
    in.numIscrizTecnico = m_context.settings.ReadSetting(setting::kNumIscrizTecnico);
    in.hasMapExtract = !Images[ImageKind::MapExtract].isEmpty();
    in.hasPhotograph = !Images[ImageKind::Photograph].isEmpty();
    const PrintCheck check = CheckPrintData(in);
    if (check.passed())
        return true;
    ZRMessageBox(this, check.message, check.caption, check.flags);
    if (!check.focus.isEmpty()) {
        if (QWidget *target = findChild<QWidget *>(check.focus))
            target->setFocus();
    }
    return false;
}

// Mixes the held point (foglio, provincia, comune, sezione) with the edits as shown. Memos go
// through fieldText, so their line breaks are CR LF. The technician's number, qualification and
// province come from the settings.
CardPrintValues TSchedaPFForm::printValues() const
{
    const SettingsStore &settings = m_context.settings;
    CardPrintValues v;
    v.pfShown = m_ui->EditPF->text();
    v.foglio = m_foglio;
    v.codice = m_ui->EditCodice->text();
    v.attendibilita = m_ui->EditAttP->text();
    v.provincia = m_provincia;
    v.comune = m_comuneName;
    v.sezione = m_sezione;
    v.allegato = m_ui->EditAllegato->text();
    v.particella = m_ui->EditParticella->text();
    v.rifPlanim = m_ui->Memo_RifPlanim->fieldText();
    v.rifAltim = m_ui->Memo_RifAltim->fieldText();
    v.annotazioni = m_ui->Memo_Annotazioni->fieldText();
    v.coordinates = {m_ui->EditX->text(),     m_ui->EditY->text(),   m_ui->EditOrigineCS->text(),
                     m_ui->EditNord->text(),  m_ui->EditEst->text(), m_ui->EditFuso->text(),
                     m_ui->EditQuota->text(), m_ui->EditAttA->text()};
    v.stampaCoord = settings.ReadSettingFlag(setting::kStampaCoord);
    v.images = Images.printPaths();
    v.tecnico = m_ui->TecnicoEdit->text();
    v.numeroAlbo = settings.ReadSetting(setting::kNumIscrizTecnico);
    v.qualifica = settings.ReadSetting(setting::kQualificaTecnico);
    v.provinciaTecnico = settings.ReadSetting(setting::kProvTecnico);
    v.sportello = m_ui->EditSportello->text();
    return v;
}

// The order matters. The data check comes first, then the image upload; a refused upload prints
// nothing. For HTML, accents are replaced, then the fields are built, sent, fetched and opened.
// Only a document that was fetched gets recorded.
void TSchedaPFForm::StampaBTClick(PrintOutput output)
{
    if (!checkPrintData() || !SubmitImages())
        return;
    if (output == PrintOutput::Html) {
        // For HTML the memos themselves are rewritten, so printValues reads the replaced text and
        // the user sees it. A memo is reset only when its text changed.
        for (CardMemo *memo : {m_ui->Memo_RifPlanim, m_ui->Memo_RifAltim, m_ui->Memo_Annotazioni}) {
            const QString replaced = ReplaceAccents(memo->toPlainText());
            if (replaced != memo->toPlainText())
                memo->setPlainText(replaced);
        }
    }
    const CardPrintFields fields =
        BuildCardPrint(printValues(), output, layoutChoice(), cardPrintPage());
    ServiceSession &session = m_context.data.session();
    QString failure;
    {
        // The hourglass covers only the send and is gone before any message box.
        BusyCursor busy;
        failure = SendCardPrint(session, fields);
    }
    // A print the service did not produce opens nothing and is not reported as printed.
    if (!failure.isEmpty()) {
        ZRMessageBox(this, failure, tr("ERRORE"), 16);
        return;
    }
    // The service keeps the document for this account: it comes over the session into the
    // run's private folder, and the local copy is what opens.
    QString document;
    try {
        BusyCursor busy;
        // A failed download is reported and returns before recording, so the card is not listed as
        // printed.
        document = FetchPrintedCard(session, fields.documentName);
    } catch (const Error &e) {
        ZRMessageBox(this, tr("Impossibile scaricare il documento prodotto: %1").arg(e.text()),
                     tr("ERRORE"), 16);
        return;
    }
    // A document that cannot be opened is still recorded below, since the service produced it.
    if (!ShellOpen(QUrl::fromLocalFile(document)))
        ZRMessageBox(this, tr("Impossibile aprire il documento prodotto: %1").arg(document),
                     tr("ERRORE"), 16);
    session.recordPrintedCard(
        PrintedCardEntry(m_ui->EditPF->text(), m_foglio, m_ui->EditCodice->text()));
}

// Opens the general settings. Only a result of 1 reads the technician's name back from the
// settings into the field, passed through UpperCaseOneForOne; any other result leaves the field as
// it was.
void TSchedaPFForm::SceltaTecnico_SBClick()
{
    TImpostazioniGeneraliForm dialog(m_context.settings, m_context.provinces, m_context.comuni,
                                     this);
    if (dialog.exec() == 1)
        m_ui->TecnicoEdit->setText(
            UpperCaseOneForOne(m_context.settings.ReadSetting(setting::kNomeTecnico)));
}

void TSchedaPFForm::Copyrigth_SBClick()
{
    const QString file = ProgramDataPath(QStringLiteral("CopyrightImmagini.txt"));
    // The existence check comes first, so a missing file is reported without an open attempt; both
    // failures give the same message.
    if (!QFileInfo::exists(file) || !ShellOpen(QUrl::fromLocalFile(file)))
        ZRMessageBox(this, tr("Impossibile aprire le informazioni sul copyright: %1").arg(file),
                     tr("ERRORE"), 16);
}

} // namespace tavix
