/*
 * Shows the card of one point with the images that go with it. SetPoint must be called before the
 * first show, because it fills the fields and keeps the key values that FormShow uses for the
 * header and the download. The first show runs FormShow, which makes empty memos editable,
 * downloads every image kind, picks a folder for the card's own files and shows the photograph.
 * The four kind buttons share one group whose ids are the kinds, so a click shows that kind's
 * image. OK sends the images and closes with 1, BitBtn1 closes with 2, and the destructor deletes
 * the card's files.
 */
#include "ui/card/CRSchedaPF.h"
#include "ui_CRSchedaPF.h"

#include "core/card/ImageFiles.h"
#include "core/service/DMTAFQueryPhp.h"
#include "core/service/Error.h"
#include "core/service/TempFolder.h"
#include "core/service/TransferWatch.h"
#include "core/settings/CRGestioneRegistro.h"
#include "core/settings/SettingsFormRules.h"
#include "ui/card/CardPictures.h"
#include "ui/controls/CRAttendere.h"
#include "ui/controls/ZRMessageBox.h"
#include "ui/shell/Help.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QStatusTipEvent>

namespace tavix {

namespace {

// kHelpTopic serves the card and its help button; kPrintHelpTopic is tied only to the print button
// through SetContextTopic.
constexpr int kHelpTopic = 15;
constexpr int kPrintHelpTopic = 34;

// The empty string after the switch is reached only for a value outside the four kinds.
QString kindUnreadableMessage(ImageKind kind)
{
    switch (kind) {
    case ImageKind::DetailMonograph: return TSchedaPFForm::tr("Formato monografia non valido");
    case ImageKind::Photograph: return TSchedaPFForm::tr("Formato fotografia non valido");
    case ImageKind::MapExtract: return TSchedaPFForm::tr("Formato immagine estratto non valido");
    case ImageKind::AuxiliaryInfo: return TSchedaPFForm::tr("Formato immagine non valido");
    }
    return {};
}

// The archive's values sit on the tooltip colour; a field the user may fill takes the normal
// background.
void paintAsValue(QWidget *w, bool value)
{
    // The colour comes from the application palette for the widget's class, so a widget first
    // painted as a value and then as an input gets the true default Base colour back, not its own
    // altered one.
    const QPalette normal = QApplication::palette(w);
    QPalette p = w->palette();
    p.setColor(QPalette::Base, normal.color(value ? QPalette::ToolTipBase : QPalette::Base));
    w->setPalette(p);
}

} // namespace

TSchedaPFForm::TSchedaPFForm(SchedaPFContext context, QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TSchedaPFForm>()), m_context(std::move(context))
{
    m_ui->setupUi(this);
    setupControls();
    SetCardPictures(this);
    SetHelpTopic(this, kHelpTopic);
}

TSchedaPFForm::~TSchedaPFForm()
{
    // Runs even if the dialog was never shown; with an empty ImagesFolder only the files the card
    // owns are removed.
    deleteOwnFiles();
}

void TSchedaPFForm::setupControls()
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFixedSize(813, 573);

    // Label19 takes both the tooltip background and the tooltip text colour, matching the value
    // fields.
    QPalette tip = m_ui->Label19->palette();
    tip.setColor(QPalette::Window, tip.color(QPalette::ToolTipBase));
    tip.setColor(QPalette::WindowText, tip.color(QPalette::ToolTipText));
    m_ui->Label19->setPalette(tip);
    // Read-only line edits show archive values on the tooltip colour; editable ones keep the
    // normal background.
    for (QLineEdit *value : m_ui->Panel2->findChildren<QLineEdit *>())
        paintAsValue(value, value->isReadOnly());
    // The three memos start as values capped at 255 characters; makeMemoEditable later turns the
    // empty ones into inputs.
    for (CardMemo *memo : {m_ui->Memo_RifPlanim, m_ui->Memo_RifAltim, m_ui->Memo_Annotazioni}) {
        memo->setMaxLength(255);
        paintAsValue(memo, true);
    }
    // One validator, owned by the dialog, serves both edits.
    auto *upper = new UpperCaseValidator(this);
    m_ui->TecnicoEdit->setValidator(upper);
    m_ui->EditSportello->setValidator(upper);

    // Each button's id is its kind's integer value, so idClicked converts straight back to the
    // kind; an exclusive group lets only one button stay checked.
    auto *kinds = new QButtonGroup(this);
    for (ImageKind kind : kImageKinds)
        kinds->addButton(kindButton(kind), int(kind));
    connect(kinds, &QButtonGroup::idClicked, this, [this](int id) { ShowKind(ImageKind(id)); });

    connect(m_ui->OkBT, &QPushButton::clicked, this, &TSchedaPFForm::OkBTClick);
    // This button ends with 2 directly, without sending any image.
    connect(m_ui->BitBtn1, &QPushButton::clicked, this, [this] { done(2); });
    connect(m_ui->AiutoBT, &QPushButton::clicked, this, [this] { ShowHelp(this, kHelpTopic); });
    SetContextTopic(m_ui->StampaBT, kPrintHelpTopic);
    m_ui->StampaBT->setProperty("tag", int(PrintOutput::Html));
    m_ui->PDF_BT->setProperty("tag", int(PrintOutput::Pdf));
    connect(m_ui->StampaBT, &QPushButton::clicked, this,
            [this] { StampaBTClick(PrintOutput::Html); });
    connect(m_ui->PDF_BT, &QPushButton::clicked, this, [this] { StampaBTClick(PrintOutput::Pdf); });
    addMeasuredDistancesButton();
    connect(m_ui->SceltaTecnico_SB, &QToolButton::clicked, this,
            &TSchedaPFForm::SceltaTecnico_SBClick);
    connect(m_ui->Copyrigth_SB, &QToolButton::clicked, this, &TSchedaPFForm::Copyrigth_SBClick);
    connect(m_ui->Associa_SB, &QToolButton::clicked, this, &TSchedaPFForm::Associa_SBClick);
}

QAbstractButton *TSchedaPFForm::kindButton(ImageKind kind) const
{
    switch (kind) {
    case ImageKind::DetailMonograph: return m_ui->MonografiaBT;
    case ImageKind::Photograph: return m_ui->FotografiaBT;
    case ImageKind::MapExtract: return m_ui->EmpBT;
    case ImageKind::AuxiliaryInfo: return m_ui->InfoAuxBT;
    }
    return nullptr;
}

ImageKind TSchedaPFForm::selectedKind() const
{
    // Buttons are checked in kImageKinds order and the first checked one wins; with none checked
    // the photograph is assumed, the kind FormShow checks.
    for (ImageKind kind : kImageKinds)
        if (kindButton(kind)->isChecked())
            return kind;
    return ImageKind::Photograph;
}

CardLayout TSchedaPFForm::layoutChoice() const
{
    // Anything but SchedaNorma checked, including no choice at all, counts as the Pregeo layout.
    return m_ui->SchedaNorma_RB->isChecked() ? CardLayout::Norma : CardLayout::Pregeo;
}

void TSchedaPFForm::SetPoint(const CardRow &row, const QString &comuneName)
{
    // Provincia, sezione, foglio and pf are kept for the header and the download, which also reads
    // the code put into EditCodice below.
    m_provincia = row.provincia;
    m_comuneName = comuneName;
    m_sezione = row.sezione;
    m_foglio = row.foglio;
    m_pf = row.pf;
    const CardShownValues shown = ShownValues(row);
    m_ui->EditCodice->setText(row.comune);
    m_ui->EditFoglio->setText(shown.foglio);
    m_ui->EditAllegato->setText(shown.allegato);
    m_ui->EditPF->setText(shown.pf);
    m_ui->EditAttP->setText(row.attendibilitaP);
    m_ui->EditParticella->setText(row.particella);
    m_ui->EditX->setText(row.xCassini);
    m_ui->EditY->setText(row.yCassini);
    m_ui->EditQuota->setText(row.quota);
    m_ui->EditAttA->setText(row.attendibilitaA);
    m_ui->EditOrigineCS->setText(row.origineCS);
    m_ui->EditNord->setText(row.nordGauss);
    m_ui->EditEst->setText(row.estGauss);
    m_ui->EditFuso->setText(row.fuso);
    m_ui->Memo_RifPlanim->setPlainText(row.rifPlanim);
    m_ui->Memo_RifAltim->setPlainText(row.rifAltim);
    m_ui->Memo_Annotazioni->setPlainText(row.annotazioni);
    // Moves each line edit back to its start, so a long value shows from its first character.
    for (QLineEdit *value : m_ui->Panel2->findChildren<QLineEdit *>())
        value->setCursorPosition(0);
}

// ---- showing -------------------------------------------------------------------------------

void TSchedaPFForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The base handler runs first; FormShow runs only on the first show, so showing again keeps
    // the images and the typed text.
    if (m_shown)
        return;
    m_shown = true;
    m_ui->EditSportello->setFocus();
    FormShow();
}

void TSchedaPFForm::FormShow()
{
    // Drops any earlier image list before the new download fills it.
    Images.clear();
    m_ui->NomePanel->setText(NomePanelText(m_comuneName, m_sezione));
    // The field is in capitals whatever the stored name holds.
    m_ui->TecnicoEdit->setText(
        UpperCaseOneForOne(m_context.settings.ReadSetting(setting::kNomeTecnico)));
    makeMemoEditable();
    downloadImages();
    // The card's own files go in the folder of the first downloaded image; with none, a scratch
    // folder is asked for, and if that throws ImagesFolder stays empty and there are no scratch
    // files to delete later.
    ImagesFolder = Images.firstDownloadedFolder();
    if (ImagesFolder.isEmpty()) {
        try {
            ImagesFolder = TempFolder();
        } catch (const Error &) {
            // without a scratch folder the card has no files of its own to keep
        }
    }
    // The photograph is checked and shown again even if it already appeared during the download;
    // this time an unreadable file is reported.
    m_ui->FotografiaBT->setChecked(true);
    ShowKind(ImageKind::Photograph);
}

void TSchedaPFForm::makeMemoEditable()
{
    // Only memos without archive text become editable, framed and painted as inputs; filled ones
    // stay read-only values.
    for (CardMemo *memo : {m_ui->Memo_RifPlanim, m_ui->Memo_RifAltim, m_ui->Memo_Annotazioni}) {
        if (!memo->toPlainText().trimmed().isEmpty())
            continue;
        memo->setReadOnly(false);
        memo->setFrameShape(QFrame::StyledPanel);
        paintAsValue(memo, false);
    }
    // Upper case is set for these two memos whether or not they became editable; Memo_RifPlanim is
    // left as typed.
    m_ui->Memo_RifAltim->setUpperCase(true);
    m_ui->Memo_Annotazioni->setUpperCase(true);
}

// Side by side; the wait ends with the photograph, shown at once, while the other kinds keep
// coming (the user's input waits for them). "Annulla" keeps what came.
void TSchedaPFForm::downloadImages()
{
    // The watch is handed to the wait window and stops taking input once the photograph has
    // arrived.
    TransferWatch watch(tr("Immagini del PF"));
    auto wait =
        std::make_unique<WaitWindowScope>(this,
                                          tr("Attendere, caricamento delle immagini in corso...\r\n"
                                             "L'operazione potrebbe durare qualche minuto"),
                                          &watch);
    // Called for each kind that arrives. Only the first photograph, while the wait window still
    // exists, closes it and shows the picture; other calls just record the file. For example, if
    // the map extract comes first it is only stored and the wait stays open until the photograph
    // arrives.
    const auto arrived = [&](ImageKind kind, const QString &localName) {
        Images.setDownloaded(kind, localName);
        if (kind != ImageKind::Photograph || !wait)
            return;
        watch.setTakesInput(false);
        wait.reset();
        showArrivedPhotograph();
    };
    try {
        // With no access check set, or a check that fails, nothing is downloaded and every kind
        // stays without an image.
        if (!m_context.checkServerAccess || !m_context.checkServerAccess())
            return;
        // The comune code is taken from EditCodice as SetPoint filled it; sezione, foglio and pf
        // come from the kept row.
        m_context.data.DownloadImages(m_ui->EditCodice->text(), m_sezione, m_foglio, m_pf, arrived);
    } catch (const TransferCancelled &) {
        // The kinds that came are kept; the others stay without images.
    } catch (const Error &) {
        // The data module has reported the failed request; the kinds stay without images.
    }
}

// Without the message of an unreadable file: the card says it once all have come.
void TSchedaPFForm::showArrivedPhotograph()
{
    // A missing or unreadable photograph is passed over in silence here; ShowKind reports it once
    // the download ends.
    if (Images[ImageKind::Photograph].isEmpty())
        return;
    const QImage image = readImage(ImageKind::Photograph);
    if (image.isNull())
        return;
    m_ui->Label20->hide();
    m_ui->Image->setImage(image);
    m_ui->Image->repaint();
}

// ---- the images ----------------------------------------------------------------------------

void TSchedaPFForm::ShowNoImage()
{
    m_ui->Image->clear();
    m_ui->Label20->show();
    m_ui->Label20->raise();
    m_ui->Image->repaint();
}

QImage TSchedaPFForm::readImage(ImageKind kind)
{
    const CardImage &image = Images[kind];
    // A downloaded file the card owns is always decoded as PNG with format detection off, whatever
    // its name says.
    if (!image.downloaded.isEmpty() && image.ownedByCard) {
        QImageReader reader(image.downloaded, "png");
        reader.setAutoDetectImageFormat(false);
        return reader.read();
    }
    // A file the user chose: pending, or already sent as it was (the auxiliary sheet of the
    // card of the regulations), in the format its extension names.
    const QString &chosen = image.downloaded.isEmpty() ? image.pending : image.downloaded;
    // The format follows the file name, and the auto-transform applies the orientation stored in
    // the image.
    QImageReader reader(chosen, ImageFormatForFile(chosen));
    reader.setAutoTransform(true); // as the conversion reads it
    return reader.read();
}

void TSchedaPFForm::ShowKind(ImageKind kind)
{
    // A kind with no image shows the placeholder label over the cleared view.
    if (Images[kind].isEmpty()) {
        ShowNoImage();
        return;
    }
    m_ui->Image->clear();
    m_ui->Label20->hide();
    const QImage image = readImage(kind);
    // An unreadable file leaves the view empty with the placeholder hidden and names the kind in
    // the error.
    if (image.isNull()) {
        ZRMessageBox(this, kindUnreadableMessage(kind), tr("ERRORE"), 16);
        return;
    }
    m_ui->Image->setImage(image);
}

// ---- closing -------------------------------------------------------------------------------

void TSchedaPFForm::OkBTClick()
{
    // The dialog stays open when SubmitImages reports failure.
    if (SubmitImages())
        done(1);
}

void TSchedaPFForm::keyPressEvent(QKeyEvent *event)
{
    // "Chiudi" is also the cancel button; the title bar's close stays a plain "Annulla".
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Only a plain Escape goes through the OK button, so it sends the images like OK; Escape
        // with a modifier goes on to the base handler.
        m_ui->OkBT->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TSchedaPFForm::event(QEvent *event)
{
    // A dialog has no status bar, so the status tips of its children are shown in the StatusBar
    // label.
    if (event->type() == QEvent::StatusTip) {
        m_ui->StatusBar->setText(static_cast<QStatusTipEvent *>(event)->tip());
        return true;
    }
    return QDialog::event(event);
}

void TSchedaPFForm::deleteOwnFiles()
{
    // The four scratch bitmap names are removed from ImagesFolder; a name that is not there just
    // fails to be removed.
    if (!ImagesFolder.isEmpty()) {
        for (const char *scratch : {"ft1.bmp", "ft2.bmp", "ft3.bmp", "ft4.bmp"})
            QFile::remove(ImagesFolder + QLatin1String(scratch));
    }
    // Only the files that Images reports as owned by the card are deleted.
    for (const QString &file : Images.ownedFiles())
        QFile::remove(file);
}

} // namespace tavix
