/*
 * Backs KeyStore with QSettings. Sections become slash-separated groups, and a read turns a
 * missing key into nothing. Each write is synced at once, checked, and followed by narrowing the
 * file's permissions to its owner.
 */
#include "core/settings/QSettingsKeyStore.h"

#include "core/service/Error.h"

#include <QCoreApplication>
#include <QFile>

namespace tavix {

std::unique_ptr<QSettingsKeyStore> QSettingsKeyStore::openProgramStore()
{
#ifdef Q_OS_WIN
    auto settings = std::make_unique<QSettings>(
        QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\CALDERIX\\Tavix"), QSettings::NativeFormat);
#else
    auto settings =
        std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                    QStringLiteral("CALDERIX"), QStringLiteral("Tavix"));
#endif
    // The constructor taking QSettings is private, so make_unique cannot reach it.
    return std::unique_ptr<QSettingsKeyStore>(new QSettingsKeyStore(std::move(settings)));
}

QSettingsKeyStore::QSettingsKeyStore(const QString &iniFile)
    : m_settings(std::make_unique<QSettings>(iniFile, QSettings::IniFormat))
{
}

QSettingsKeyStore::QSettingsKeyStore(std::unique_ptr<QSettings> settings)
    : m_settings(std::move(settings))
{
}

QString QSettingsKeyStore::keyOf(const QString &section, const QString &name)
{
    if (section.isEmpty())
        return name;
    // For example, "IMPOSTAZIONI\IEPAGESETUP" and "margin_left" give
    // "IMPOSTAZIONI/IEPAGESETUP/margin_left"; the root section gives the bare name.
    return QString(section).replace(QLatin1Char('\\'), QLatin1Char('/')) + QLatin1Char('/') + name;
}

std::optional<QString> QSettingsKeyStore::read(const QString &section, const QString &name) const
{
    const QVariant v = m_settings->value(keyOf(section, name));
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

void QSettingsKeyStore::write(const QString &section, const QString &name, const QString &text)
{
    m_settings->setValue(keyOf(section, name), text);
    // Syncing right away makes status() report the outcome of this write rather than a later one.
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError) {
        throw Error(QCoreApplication::translate("tavix", "Impossibile salvare le impostazioni "
                                                         "in %1")
                        .arg(m_settings->fileName()));
    }
    keepToOwner();
}

// The store holds the password as typed: like the user's own registry key, the file is for
// its owner only. Later saves keep these permissions.
void QSettingsKeyStore::keepToOwner() const
{
#ifndef Q_OS_WIN
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QFile file(m_settings->fileName());
    // Only owner and current-user read and write are allowed. A file readable by group or others,
    // such as mode 644, is set back to owner read and write.
    if ((file.permissions() & ~(ownerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser)) != 0)
        file.setPermissions(ownerOnly);
#endif
}

} // namespace tavix
