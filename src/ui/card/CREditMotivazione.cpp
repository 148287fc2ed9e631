#include "ui/card/CREditMotivazione.h"
#include "ui_CREditMotivazione.h"

#include "ui/controls/ZRMessageBox.h"

#include <QTextCursor>

namespace tavix {

TMotivazioneForm::TMotivazioneForm(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      m_ui(std::make_unique<Ui::TMotivazioneForm>())
{
    m_ui->setupUi(this);
    setFixedSize(size());
    connect(m_ui->OkBT, &QPushButton::clicked, this, &TMotivazioneForm::OkBTClick);
    connect(m_ui->AnnullaBt, &QPushButton::clicked, this, &TMotivazioneForm::reject);
    connect(m_ui->Memo, &QPlainTextEdit::textChanged, this, &TMotivazioneForm::limitLength);
}

TMotivazioneForm::~TMotivazioneForm() = default;

QString TMotivazioneForm::text() const
{
    return m_ui->Memo->toPlainText();
}

void TMotivazioneForm::OkBTClick()
{
    if (text().trimmed().isEmpty()) {
        ZRMessageBox(
            this,
            tr("Senza un testo la sostituzione dell'immagine non sarà presa in considerazione"),
            tr("AVVISO"), 64);
        m_ui->Memo->setFocus();
        return;
    }
    done(1);
}

void TMotivazioneForm::showEvent(QShowEvent *event)
{
    // Centred on the main window.
    if (QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr) {
        QWidget *main = owner;
        while (main->parentWidget())
            main = main->parentWidget()->window();
        move(main->frameGeometry().center() - rect().center());
    }
    m_ui->Memo->setFocus();
    QDialog::showEvent(event);
}

// What was just typed or pasted ends at the cursor: past the limit its tail gives way and the
// text around it stays, as in a field that takes no more than fits.
void TMotivazioneForm::limitLength()
{
    const int excess = int(text().size()) - MaxLength;
    if (excess <= 0)
        return;
    const QSignalBlocker block(m_ui->Memo);
    QTextCursor cursor = m_ui->Memo->textCursor();
    if (cursor.position() >= excess) {
        cursor.setPosition(cursor.position() - excess, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        m_ui->Memo->setTextCursor(cursor);
        return;
    }
    m_ui->Memo->setPlainText(text().left(MaxLength)); // a whole text set at once
    m_ui->Memo->moveCursor(QTextCursor::End);
}

} // namespace tavix
