/*
 * Builds the About box's processor, system and version texts from Qt's system information, with a
 * different version text and caption on Windows.
 */
#include "core/account/SystemFacts.h"

#include <QCoreApplication>
#include <QOperatingSystemVersion>
#include <QSysInfo>

namespace tavix {

QString ProcessorText(int processorType)
{
    // Example: 486 and 586 both give "PENTIUM O SUPERIORE", while 386 gives "386".
    if (processorType >= 486)
        return QStringLiteral("PENTIUM O SUPERIORE");
    return QString::number(processorType);
}

QString ProcessorTextForArchitecture(const QString &architecture)
{
    // Both x86 names go through ProcessorText(586) and so give "PENTIUM O SUPERIORE". Any other
    // name is shown upper-cased, so "arm64" gives "ARM64".
    if (architecture == QLatin1String("i386") || architecture == QLatin1String("x86_64"))
        return ProcessorText(586);
    return architecture.toUpper();
}

QString VersionText(int major, int minor, const QString &servicePack)
{
    return QStringLiteral("%1.%2 - %3").arg(major).arg(minor).arg(servicePack);
}

SystemFacts CurrentSystemFacts()
{
    SystemFacts facts;
    facts.processor = ProcessorTextForArchitecture(QSysInfo::currentCpuArchitecture());
    facts.system = QSysInfo::prettyProductName();
#ifdef Q_OS_WIN
    const QOperatingSystemVersion os = QOperatingSystemVersion::current();
    // No service pack is passed, so the text ends in a bare " - ": for 10 and 0 it is "10.0 - ".
    facts.version = VersionText(os.majorVersion(), os.minorVersion(), QString());
    facts.versionCaption = QCoreApplication::translate("tavix", "Versione Windows:");
#else
    // Elsewhere the version is the product version, then " - ", the kernel type and the kernel
    // version.
    facts.version = QSysInfo::productVersion() + QLatin1String(" - ") + QSysInfo::kernelType() +
                    QLatin1Char(' ') + QSysInfo::kernelVersion();
    facts.versionCaption = QCoreApplication::translate("tavix", "Versione sistema:");
#endif
    return facts;
}

} // namespace tavix
