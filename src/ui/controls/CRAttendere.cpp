#include "ui/controls/CRAttendere.h"
#include "ui_CRAttendere.h"

#include "core/service/TransferWatch.h"
#include "ui/controls/TransferProgressPanel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

TAttendereForm::TAttendereForm(QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::TAttendereForm>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(427, 155);
    setText(QStringLiteral("\r\n") + tr("Attendi, sto ricercando i dati..."));
}

TAttendereForm::~TAttendereForm() = default;

void TAttendereForm::setText(const QString &text)
{
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    ui->Label1->setText(shown);

    // 16 pixels bold, smaller only when a line would not fit the window (fonts differ in width).
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans")});
    font.setBold(true);
    const int room = width() - 16;
    for (int pixels = 16; pixels >= 11; --pixels) {
        font.setPixelSize(pixels);
        const QFontMetrics metrics(font);
        bool fits = true;
        for (const QString &line : shown.split(QLatin1Char('\n')))
            fits = fits && metrics.horizontalAdvance(line) <= room;
        if (fits)
            break;
    }
    ui->Label1->setFont(font);
}

QString TAttendereForm::text() const
{
    return ui->Label1->text();
}

bool TAttendereForm::isAnimating() const
{
    return ui->Animate->isRunning();
}

void TAttendereForm::reject()
{
    if (m_panel)
        m_panel->cancelButton()->click();
}

void TAttendereForm::followTransfer(tavix::TransferWatch &watch)
{
    if (m_panel)
        return;
    m_panel = new TransferProgressPanel(watch, ui->Inner_Bevel);
    // In place of the blank below the animation, the window as much taller as the panel needs.
    ui->Inner_Layout->removeItem(ui->Bottom_Spacer);
    delete ui->Bottom_Spacer;
    ui->Bottom_Spacer = nullptr;
    ui->Inner_Layout->addWidget(m_panel);
    setFixedSize(width(), height() - 29 + m_panel->sizeHint().height());
    setWindowModality(Qt::ApplicationModal);
    watch.setTakesInput(true);
}

namespace {

// The program's main window, when one is on screen.
QWidget *visibleMainWindow()
{
    const QList<QWidget *> tops = QApplication::topLevelWidgets();
    for (QWidget *w : tops)
        if (qobject_cast<QMainWindow *>(w) && w->isVisible())
            return w;
    return nullptr;
}

} // namespace

// Over the owner's window; with no owner, or one that is not on screen yet (a dialog that
// looks something up before it opens), over the main window.
void TAttendereForm::centre()
{
    QRect area;
    QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (!owner || !owner->isVisible())
        owner = visibleMainWindow();
    if (owner)
        area = owner->frameGeometry();
    else if (QScreen *screen = this->screen())
        area = screen->availableGeometry();
    if (area.isEmpty())
        return;
    QRect frame = frameGeometry();
    frame.moveCenter(area.center());
    move(frame.topLeft());
}

void TAttendereForm::showEvent(QShowEvent *event)
{
    centre();
    QDialog::showEvent(event);
    ui->Animate->start();
}

void TAttendereForm::hideEvent(QHideEvent *event)
{
    ui->Animate->stop();
    QDialog::hideEvent(event);
}

WaitWindowScope::WaitWindowScope(QWidget *owner, const QString &text, tavix::TransferWatch *watch)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_form = new TAttendereForm(owner);
    if (!text.isEmpty())
        m_form->setText(text);
    if (watch)
        m_form->followTransfer(*watch);
    m_form->show();
    // Let it be painted once before the work blocks the thread; the window system may take a
    // moment to expose it, so wait for that a little, never long.
    QElapsedTimer clock;
    clock.start();
    do {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    } while (m_form && m_form->windowHandle() && !m_form->windowHandle()->isExposed() &&
             clock.elapsed() < 300);
    if (m_form)
        m_form->repaint();
}

WaitWindowScope::~WaitWindowScope()
{
    delete m_form;
    QApplication::restoreOverrideCursor();
}
