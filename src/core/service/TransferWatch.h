#pragma once

#include "core/service/Error.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

namespace tavix {

// The user gave a wait up ("Annulla"): no failure, nothing to report.
class TransferCancelled : public Error
{
public:
    TransferCancelled() : Error(QStringLiteral("Operazione annullata")) {}
};

// A long transfer as its wait shows it: what it waits for, the bytes come so far and the length
// announced, and the user's "Annulla". While one is watching, every transfer of the program
// reports to it and a cancel ends them at once. One at a time, on the user-interface thread.
class TransferWatch : public QObject
{
    Q_OBJECT
public:
    explicit TransferWatch(QString what = QString(), QObject *parent = nullptr);
    ~TransferWatch() override;
    TransferWatch(const TransferWatch &) = delete;
    TransferWatch &operator=(const TransferWatch &) = delete;

    // The watch of the wait under way, or none.
    static TransferWatch *current();

    const QString &what() const { return m_what; }
    bool isCancelled() const { return m_cancelled; }
    // Whether the waits may take user input: a watch shown in a modal window lets its
    // "Annulla" be pressed, and only that. A wait under way follows a change at once (the
    // window closed before its transfers ended: input waits for their end again).
    bool takesInput() const { return m_takesInput; }
    void setTakesInput(bool takes);

    // From the transport: `received` bytes as they came over the line (compressed when the
    // answer is), `total` the length the answer announced, -1 when it announced none.
    void report(qint64 received, qint64 total);
    void cancel();

    // What the wait shows of it: "Ricevuti 1,2 MB di 3,4 MB - 850 KB/s"; without a length,
    // only what came (a compressed answer announces the length of its compressed bytes, which
    // are the ones counted). The rate is the mean since the watch began.
    QString progressText(qint64 received, qint64 total) const;

signals:
    void progressed(qint64 received, qint64 total);
    void cancelled();
    void inputChanged();

private:
    QString m_what;
    QElapsedTimer m_clock;
    TransferWatch *m_outer = nullptr;
    bool m_cancelled = false;
    bool m_takesInput = false;
};

} // namespace tavix
