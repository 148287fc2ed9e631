/*
 * A dialog that asks for a reason in a plain-text memo. OK is refused while the memo holds only
 * whitespace, and every edit is cut to MaxLength characters. The dialog opens centred on the
 * outermost window above its owner, with focus in the memo.
 */
#include "card/CREditMotivazione.h"
#include "ui_CREditMotivazione.h"

#include "controls/ZRMessageBox.h"

#include <QTextCursor>

namespace tavix {

TMotivazioneForm::TMotivazioneForm(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      m_ui(std::make_unique<Ui::TMotivazioneForm>())
{
    m_ui->setupUi(this);
    // The size is fixed at the one the designer form gives, before any resize can happen.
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
    // Whitespace counts as empty, so a memo holding only spaces or newlines shows the warning,
    // keeps the dialog open and returns focus to the memo.
    if (text().trimmed().isEmpty()) {
        ZRMessageBox(this, tr("Senza un testo la sostituzione dell'immagine non sarà presa in considerazione"),
                     tr("AVVISO"), 64);
        m_ui->Memo->setFocus();
        return;
    }
    // The dialog closes with result code 1, the value Qt uses for Accepted; Annulla goes through
    // reject.
    done(1);
}

void TMotivazioneForm::showEvent(QShowEvent *event)
{
    // Centred on the main window.
    if (QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr) {
        QWidget *main = owner;
        // Climbs parent windows until it reaches one with no parent, so nested dialogs still
        // centre on the outermost window.
        while (main->parentWidget())
            main = main->parentWidget()->window();
        move(main->frameGeometry().center() - rect().center());
    }
    m_ui->Memo->setFocus();
    QDialog::showEvent(event);
}

// A paste longer than the memo keeps its beginning.
void TMotivazioneForm::limitLength()
{
    const QString current = text();
    if (current.size() <= MaxLength)
        return;
    // Blocks signals while the text is replaced; without this, setPlainText would emit textChanged
    // again and re-enter limitLength.
    const QSignalBlocker block(m_ui->Memo);
    m_ui->Memo->setPlainText(current.left(MaxLength));
    m_ui->Memo->moveCursor(QTextCursor::End);
}

} // namespace tavix
