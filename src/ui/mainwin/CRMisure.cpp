/*
 * Distance calculator window: four coordinate fields hold two points, typed or filled by dropping
 * a grid row, and any change recomputes their distance into Edit5. AzzeraBTClick resets all five
 * fields to 0.000, both at construction and each time the window is shown after prepareShow.
 */
#include "ui/mainwin/CRMisure.h"
#include "ui_CRMisure.h"

#include "core/zone/DroppedPoint.h"
#include "ui/mainwin/ToolPictures.h"
#include "ui/shell/Help.h"

namespace tavix {

TMisureForm::TMisureForm(TafDBGrid *grid, QWidget *mainWindow)
    : TafToolWindow(grid, mainWindow), m_ui(std::make_unique<Ui::TMisureForm>())
{
    m_ui->setupUi(this);
    setStatusPanel(m_ui->StatusBar);
    m_ui->Image1->setPixmap(twoPointsPicture(m_ui->Image1->size()));
    // Connected to textChanged, so the fills made by AzzeraBTClick and rowDropped recompute the
    // distance as typing does.
    for (TVXGenericNumEdit *edit : {m_ui->Edit1, m_ui->Edit2, m_ui->Edit3, m_ui->Edit4}) {
        setupCoordinateEdit(edit);
        acceptRowDrops(edit);
        connect(edit, &QLineEdit::textChanged, this, &TMisureForm::Edit1Change);
    }
    connect(m_ui->OkBT, &QPushButton::clicked, this, &QWidget::close);
    connect(m_ui->AzzeraBT, &QPushButton::clicked, this, &TMisureForm::AzzeraBTClick);
    connect(m_ui->AiutoBT, &QPushButton::clicked, this, [this] { ShowHelp(this, 12); });
    SetHelpTopic(this, 12);
    AzzeraBTClick();
}

TMisureForm::~TMisureForm() = default;

void TMisureForm::FormShow()
{
    prepareShow(usesGauss);
    AzzeraBTClick();
}

void TMisureForm::AzzeraBTClick()
{
    const QString zero = QStringLiteral("0.000");
    for (QLineEdit *edit : std::initializer_list<QLineEdit *>{m_ui->Edit1, m_ui->Edit2, m_ui->Edit3,
                                                              m_ui->Edit4, m_ui->Edit5})
        edit->setText(zero);
}

// A field that is empty or not a number leaves the last distance shown.
void TMisureForm::Edit1Change()
{
    // Each field's text goes through its own rules' formatText before distanceText computes the
    // distance from the four values.
    const auto value = [](const TVXGenericNumEdit *edit) {
        return edit->rules().formatText(edit->text());
    };
    const QString distance = distanceText(value(m_ui->Edit1), value(m_ui->Edit2),
                                          value(m_ui->Edit3), value(m_ui->Edit4));
    if (!distance.isEmpty())
        m_ui->Edit5->setText(distance);
}

void TMisureForm::rowDropped(QWidget *field, const QMap<QString, QString> &row)
{
    // A drop on Edit1 or Edit2 fills the first point and a drop on Edit3 or Edit4 the second; each
    // setText triggers a recomputation.
    const bool first = field == m_ui->Edit1 || field == m_ui->Edit2;
    const DroppedPoint point = droppedPoint(row, UseGauss);
    (first ? m_ui->Edit1 : m_ui->Edit3)->setText(point.first);
    (first ? m_ui->Edit2 : m_ui->Edit4)->setText(point.second);
}

} // namespace tavix
