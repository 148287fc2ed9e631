/*
 * Shows what a transfer waits for, how it is going, a progress bar and a cancel button, all fed by
 * a TransferWatch. The panel holds the watch by reference, so the watch must outlive it. The
 * watch's progressed signal drives showProgress, which rewrites the two-line text and switches the
 * bar between busy and determinate. The button asks the watch to cancel.
 */
#include "ui/controls/TransferProgressPanel.h"

#include "core/service/TransferWatch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

TransferProgressPanel::TransferProgressPanel(tavix::TransferWatch &watch, QWidget *parent)
    : QWidget(parent), m_watch(watch), m_text(new QLabel(this)), m_bar(new QProgressBar(this)),
      m_cancel(new QPushButton(tr("Annulla"), this))
{
    setObjectName(QStringLiteral("TransferProgress"));
    m_text->setObjectName(QStringLiteral("TransferText"));
    m_bar->setObjectName(QStringLiteral("TransferBar"));
    m_cancel->setObjectName(QStringLiteral("TransferCancel"));
    m_text->setAlignment(Qt::AlignCenter);
    m_bar->setTextVisible(false);
    m_bar->setRange(0, 0); // busy until a length is known
    m_bar->setFixedHeight(12);
    auto *row = new QHBoxLayout;
    row->addWidget(m_bar, 1);
    row->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 2, 8, 4);
    layout->setSpacing(2);
    layout->addWidget(m_text);
    layout->addLayout(row);
    // Two lines from the start, so the window keeps its size: what, then how it goes.
    m_text->setText(watch.what() + QLatin1Char('\n') + tr("In attesa del server..."));
    connect(&watch, &tavix::TransferWatch::progressed, this, &TransferProgressPanel::showProgress);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        // Disabled first, so further clicks cannot ask the watch to cancel again.
        m_cancel->setEnabled(false);
        m_watch.cancel();
    });
}

QString TransferProgressPanel::progressText() const
{
    return m_text->text();
}

void TransferProgressPanel::showProgress(qint64 received, qint64 total)
{
    m_text->setText(m_watch.what() + QLatin1Char('\n') + m_watch.progressText(received, total));
    // An unknown total (zero or negative), or more bytes than announced, falls back to the busy
    // bar.
    if (total > 0 && received <= total) {
        // In thousandths: an int holds the range whatever the length.
        m_bar->setRange(0, 1000);
        // The multiplication is done in qint64 before narrowing: 1,500 of 6,000 bytes gives 250.
        m_bar->setValue(int(received * 1000 / total));
    } else {
        m_bar->setRange(0, 0);
    }
}
