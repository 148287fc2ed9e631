#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tavix {
class TransferWatch;
}

// The part of the wait window that follows a transfer: what it waits for, the bytes come and
// the rate on a second line, a bar (determinate once the answer announced its length) and
// "Annulla".
class TransferProgressPanel : public QWidget
{
    Q_OBJECT
public:
    TransferProgressPanel(tavix::TransferWatch &watch, QWidget *parent = nullptr);

    QString progressText() const;
    QProgressBar *bar() const { return m_bar; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    void showProgress(qint64 received, qint64 total);

    tavix::TransferWatch &m_watch;
    QLabel *m_text;
    QProgressBar *m_bar;
    QPushButton *m_cancel;
};
