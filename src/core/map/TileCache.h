#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <map>
#include <optional>

namespace tavix {

// Base layer images kept on disk under the address they were asked with, so that a map seen
// once is drawn again without the network (offline too). Bounded: past the limit the oldest
// written go first. One process at a time per folder is assumed; files another one adds are
// counted at the next start.
class TileCache
{
public:
    static constexpr qint64 DefaultLimitBytes = 500LL * 1024 * 1024;

    explicit TileCache(const QString &folder, qint64 limitBytes = DefaultLimitBytes);
    // The per-user cache folder's "sfondi".
    static QString defaultFolder();

    std::optional<QByteArray> read(const QString &address) const;
    // Written whole or not at all; false when the disk refused it or it exceeds the limit.
    bool write(const QString &address, const QByteArray &body);
    qint64 bytes() const { return m_bytes; }
    const QString &folder() const { return m_folder; }

private:
    static QString fileName(const QString &address);
    void evict();

    QString m_folder;
    qint64 m_limit;
    qint64 m_bytes = 0;
    struct Entry
    {
        qint64 size = 0;
        qint64 order = 0; // write time, ms since the epoch, made unique
    };
    QHash<QString, Entry> m_entries;     // file name -> entry
    std::map<qint64, QString> m_byOrder; // oldest first
    qint64 m_lastOrder = 0;
};

} // namespace tavix
