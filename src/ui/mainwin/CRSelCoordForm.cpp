/*
 * Zone dialog kept as a tool window: N, E and radius are typed, or N and E are filled by dropping
 * a grid row, and FormShow clears all three. OK parses the three values, calls the operation set
 * through setApplyZoneFilter and hides; when that operation throws, hide is skipped.
 */
#include "ui/mainwin/CRSelCoordForm.h"
#include "ui_CRSelCoordForm.h"

#include "core/zone/DroppedPoint.h"
#include "ui/controls/ZRMessageBox.h"
#include "ui/mainwin/ToolPictures.h"
#include "ui/shell/Help.h"

#include <QCoreApplication>
#include <QLocale>

#include <optional>

namespace tavix {

namespace {

// Parses edit->valore() with the C locale; text that is empty or not a number gives nullopt.
std::optional<double> valueOf(TVXGenericNumEdit *edit)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(edit->valore(), &ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

} // namespace

TSelCoordForm::TSelCoordForm(TafDBGrid *grid, QWidget *mainWindow)
    : TafToolWindow(grid, mainWindow), m_ui(std::make_unique<Ui::TSelCoordForm>()),
      m_mainWindow(mainWindow)
{
    m_ui->setupUi(this);
    setStatusPanel(m_ui->StatusBar);
    m_ui->Image1->setPixmap(zoneCirclePicture(m_ui->Image1->size()));
    for (TVXGenericNumEdit *edit : {m_ui->XEdit, m_ui->YEdit, m_ui->RaggioEdit}) {
        setupCoordinateEdit(edit);
        discardInsert(edit);
    }
    // Only the centre fields take drops; the radius is always typed.
    acceptRowDrops(m_ui->XEdit);
    acceptRowDrops(m_ui->YEdit);
    connect(m_ui->OkBT, &QPushButton::clicked, this, &TSelCoordForm::OkBTClick);
    connect(m_ui->AnnullaBt, &QPushButton::clicked, this, &QWidget::hide);
    connect(m_ui->AiutoBt, &QPushButton::clicked, this, [this] { ShowHelp(this, 10); });
    SetHelpTopic(this, 10);
}

TSelCoordForm::~TSelCoordForm() = default;

void TSelCoordForm::FormShow()
{
    prepareShow(zoneUsesGauss);
    m_ui->XEdit->clear();
    m_ui->YEdit->clear();
    m_ui->RaggioEdit->clear();
}

void TSelCoordForm::rowDropped(QWidget *, const QMap<QString, QString> &row)
{
    const DroppedPoint point = droppedPoint(row, UseGauss);
    // A row without complete coordinates leaves both fields as they were; the message is parented
    // to the main window.
    if (!point.complete) {
        ZRMessageBox(m_mainWindow,
                     tr("Il PF indicato non ha informazioni complete sulle coordinate"),
                     tr("Errore"), MB_ICONERROR);
        return;
    }
    m_ui->XEdit->setText(point.first);
    m_ui->YEdit->setText(point.second);
}

void TSelCoordForm::OkBTClick()
{
    const auto north = valueOf(m_ui->XEdit);
    const auto east = valueOf(m_ui->YEdit);
    const auto radius = valueOf(m_ui->RaggioEdit);
    // All three values must parse before anything runs; with no operation set, OK just hides the
    // dialog.
    if (!north || !east || !radius) {
        ZRMessageBox(this, tr("Devi inserire dei valori numerici nei campi <N>,<E>,<RAGGIO> ..."),
                     tr("Attenzione"), MB_ICONWARNING);
        return;
    }
    if (m_apply)
        m_apply(*north, *east, *radius);
    hide();
    QCoreApplication::processEvents();
}

} // namespace tavix
