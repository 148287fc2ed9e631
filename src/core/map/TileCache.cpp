/*
 * Stores fetched images as files named after a hash of their address, with an in-memory index of
 * each file's size and write order. The constructor rebuilds the index from the folder's *.tile
 * files, using their modification times as the order. write stores a file whole, stamps it with
 * its order, then calls evict. evict deletes files from the lowest order up while the total
 * exceeds the limit. read serves only names in the index.
 */
#include "core/map/TileCache.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace tavix {

TileCache::TileCache(const QString &folder, qint64 limitBytes)
    : m_folder(folder), m_limit(limitBytes)
{
    QDir().mkpath(folder);
    // Only the owner may read, write or enter the folder.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDirIterator it(folder, {QStringLiteral("*.tile")}, QDir::Files);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // Equal file times are moved to the next free millisecond so the keys of m_byOrder stay
        // unique: three files stamped t become t, t + 1 and t + 2.
        qint64 order = info.lastModified().toMSecsSinceEpoch();
        while (m_byOrder.count(order))
            ++order;
        m_entries.insert(info.fileName(), {info.size(), order});
        m_byOrder.emplace(order, info.fileName());
        m_bytes += info.size();
        m_lastOrder = std::max(m_lastOrder, order);
    }
    // The files found may already exceed the limit.
    evict();
}

QString TileCache::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
           QStringLiteral("/sfondi");
}

QString TileCache::fileName(const QString &address)
{
    // The SHA-256 hex of the UTF-8 address gives every address a 64-character name that is safe as
    // a path.
    return QString::fromLatin1(
               QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha256).toHex()) +
           QStringLiteral(".tile");
}

std::optional<QByteArray> TileCache::read(const QString &address) const
{
    const QString name = fileName(address);
    if (!m_entries.contains(name))
        return std::nullopt;
    QFile file(m_folder + QLatin1Char('/') + name);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Reads at most the size recorded in the index.
    return file.read(m_entries.value(name).size);
}

bool TileCache::write(const QString &address, const QByteArray &body)
{
    // A body larger than the whole limit would evict everything, itself included.
    if (body.size() > m_limit)
        return false;
    const QString name = fileName(address);
    QSaveFile file(m_folder + QLatin1Char('/') + name);
    // QSaveFile writes a temporary file and renames it on commit, so a failed write leaves the
    // previous file in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size() || !file.commit())
        return false;
    // Rewriting an address replaces its entry rather than counting its bytes twice.
    if (const auto old = m_entries.find(name); old != m_entries.end()) {
        m_bytes -= old->size;
        m_byOrder.erase(old->order);
    }
    // The order always rises, even when the clock repeats a value or goes back.
    const qint64 order = std::max(QDateTime::currentMSecsSinceEpoch(), m_lastOrder + 1);
    m_lastOrder = order;
    // The file's time carries the order to the next start: the clock's own stamps of tiles
    // written together are often equal, and the newest would then go out first.
    QFile stamped(m_folder + QLatin1Char('/') + name);
    if (stamped.open(QIODevice::ReadWrite))
        stamped.setFileTime(QDateTime::fromMSecsSinceEpoch(order),
                            QFileDevice::FileModificationTime);
    m_entries.insert(name, {body.size(), order});
    m_byOrder.emplace(order, name);
    m_bytes += body.size();
    evict();
    return true;
}

void TileCache::evict()
{
    // The newest write has the highest order, so it goes last.
    while (m_bytes > m_limit && !m_byOrder.empty()) {
        const auto oldest = m_byOrder.begin();
        QFile::remove(m_folder + QLatin1Char('/') + oldest->second);
        m_bytes -= m_entries.value(oldest->second).size;
        m_entries.remove(oldest->second);
        m_byOrder.erase(oldest);
    }
}

} // namespace tavix
