/*
 * Resolves the addresses of the help pages. A folder set for the whole process wins over the
 * program's "help" data folder, and a topic with no page falls back to the contents page.
 */
#include "core/help/HelpPages.h"

#include "core/install/ProgramData.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString &helpFolderOverride()
{
    static QString folder;
    return folder;
}

QString topicFileName(int topic)
{
    // Topic numbers are padded to two digits: 2 gives "topic-02.html", and 123 gives
    // "topic-123.html".
    return QStringLiteral("topic-%1.html").arg(topic, 2, 10, QLatin1Char('0'));
}

} // namespace

QString HelpFolder()
{
    if (!helpFolderOverride().isEmpty())
        return helpFolderOverride();
    return tavix::ProgramDataPath(QStringLiteral("help"));
}

void setHelpFolder(const QString &folder)
{
    helpFolderOverride() = folder;
}

QUrl HelpIndexUrl()
{
    return QUrl::fromLocalFile(QDir(HelpFolder()).filePath(QStringLiteral("index.html")));
}

QUrl HelpTopicUrl(int topic)
{
    const QString page = QDir(HelpFolder()).filePath(topicFileName(topic));
    // A negative topic, or a page missing on disk, both lead to the contents page instead of a
    // dead file address.
    if (topic < 0 || !QFileInfo::exists(page))
        return HelpIndexUrl();
    return QUrl::fromLocalFile(page);
}
