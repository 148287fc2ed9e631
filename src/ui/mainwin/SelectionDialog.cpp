/*
 * Shared frame for the selection dialogs and the helpers they use. `exec` runs the subclass's
 * `FormShow` before anything is shown, and the OK button runs `OkBTClick`. Status tips from the
 * dialog's widgets are redirected to the frame's label. The free functions style lists and labels,
 * size edits and fill the comuni combo. `BusyCursor` holds the wait cursor for the length of a
 * scope.
 */
#include "ui/mainwin/SelectionDialog.h"

#include "core/service/Error.h"
#include "core/settings/ListFont.h"
#include "core/settings/ReferenceLists.h"
#include "ui/controls/PickList.h"
#include "ui/shell/Help.h"
#include "ui/shell/TavixApplication.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStatusTipEvent>
#include <QStyle>

namespace tavix {

TSelectionDialog::TSelectionDialog(TDM_Data &dataModule, ServerAccess &access, QWidget *parent)
    : QDialog(parent), m_data(dataModule), m_access(access)
{
    // Help comes from the Aiuto button wired in setupFrame, so the title-bar help button is
    // removed.
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

void TSelectionDialog::setupFrame(QLabel *statusBar, QPushButton *ok, QPushButton *cancel,
                                  QPushButton *help)
{
    m_statusBar = statusBar;
    ok->setDefault(true);
    ok->setFocus(); // the buttons come first in the tab order
    // A false return from OkBTClick keeps the dialog open, for example so the user can correct an
    // entry.
    connect(ok, &QPushButton::clicked, this, [this] {
        if (OkBTClick())
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [this] { ShowHelp(this, m_helpTopic); });
}

void TSelectionDialog::setHelpTopic(int topic)
{
    m_helpTopic = topic;
    SetHelpTopic(this, topic);
}

int TSelectionDialog::exec()
{
    bool shown = false;
    try {
        // An Error thrown while preparing is reported here, and `shown` stays false, so the dialog
        // ends as cancelled without appearing.
        shown = FormShow();
    } catch (const Error &e) {
        TavixApplication::reportError(e.text());
    }
    if (!shown) {
        // Setting the result keeps result() consistent with the returned value even though
        // QDialog::exec never ran.
        setResult(Rejected);
        return Rejected;
    }
    // A fixed frame, fitted to what the showing step left visible.
    adjustSize();
    setFixedSize(size());
    return QDialog::exec();
}

bool TSelectionDialog::event(QEvent *event)
{
    // Without a status label the tip goes on through QDialog's normal handling.
    if (event->type() == QEvent::StatusTip && m_statusBar) {
        m_statusBar->setText(static_cast<QStatusTipEvent *>(event)->tip());
        return true;
    }
    return QDialog::event(event);
}

void StyleEntryList(QListWidget *list)
{
    list->setFont(ReferenceListFont());
    QPalette p = list->palette();
    p.setColor(QPalette::Base, p.color(QPalette::ToolTipBase));
    p.setColor(QPalette::Text, p.color(QPalette::ToolTipText));
    list->setPalette(p);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
}

void StyleComuneLabel(QLabel *label)
{
    QPalette p = label->palette();
    p.setColor(QPalette::Window, p.color(QPalette::ToolTipBase));
    p.setColor(QPalette::WindowText, p.color(QPalette::ToolTipText));
    label->setPalette(p);
    label->setAutoFillBackground(true);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
}

void FitToChars(QWidget *edit, int chars)
{
    // 'W' is taken as the widest character. With a 'W' of 8 px and a 1 px frame, 10 chars give 80
    // + 2 + 12 = 94 px.
    const int charWidth = edit->fontMetrics().horizontalAdvance(QLatin1Char('W'));
    edit->setFixedWidth(charWidth * chars +
                        2 * edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 12);
}

void LoadComuniPickList(QComboBox *comuni, const QString &province, const QString &selected)
{
    QStringList names;
    try {
        LoadComuni(province, names);
    } catch (const Error &) {
        FillPickList(comuni, {});
        throw;
    }
    FillPickList(comuni, names, selected);
}

BusyCursor::BusyCursor()
{
    // Override cursors stack, and the destructor pops exactly the one pushed here.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

BusyCursor::~BusyCursor()
{
    QApplication::restoreOverrideCursor();
}

} // namespace tavix
