/*
 * Supplies the service's page addresses and the run-time overrides of its base addresses. Each
 * page address is rebuilt on every call by handing a stored constant, its length without the
 * terminator, and two stored sources to DecipherConstant; nothing is cached. One process-wide
 * Overrides record, filled by setServiceBaseOverride, setPrintBaseOverride or
 * applyServiceOverrides, redirects serviceBase, the print base and the pages passed through
 * followBaseOverride, while the other page values come back as stored. A base is checked and given
 * a final "/" before it is kept.
 */
#include "core/service/ServiceConstants.h"

#include "core/service/Cipher.h"
#include "core/service/Error.h"
#include "core/service/StoredConstants.h"

#include <QUrl>

namespace tavix {

namespace {

// N - 1 and sizeof - 1 drop the terminating null of each char array from the lengths handed on;
// the result is read as Latin-1.
template <std::size_t N> QString decipher(const char (&constant)[N])
{
    const QByteArray keySource(stored::KeyTextSource, sizeof stored::KeyTextSource - 1);
    const QByteArray maskSource(stored::MaskSource, sizeof stored::MaskSource - 1);
    return QString::fromLatin1(DecipherConstant(constant, qsizetype(N - 1), keySource, maskSource));
}

// An empty member means no override for that base.
struct Overrides
{
    QString serviceBase;
    QString printBase;
};

Overrides &overrides()
{
    // A function-local static, created on first call and shared by every caller in the process.
    static Overrides current;
    return current;
}

QString deploymentBase()
{
    // The deployment's base is stored in two parts, joined here on each call.
    return decipher(stored::ServiceBase1) + decipher(stored::ServiceBase2);
}

// A complete address of the deployment follows an overridden base, so that a local service
// also serves the registration and request pages.
QString followBaseOverride(const QString &address)
{
    const QString &base = overrides().serviceBase;
    // With an override, an address that begins with the deployment base gets that prefix swapped:
    // base B and override L turn B + "page" into L + "page"; an address elsewhere stays as it is.
    return base.isEmpty() ? address : rebaseAddress(address, deploymentBase(), base);
}

// The base in the form the callers append page names to: trimmed, ending with "/".
QString normalisedBase(const QString &text, const QString &what)
{
    const QString base = text.trimmed();
    if (base.isEmpty())
        return {};
    const QUrl url(base, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty()) {
        throw Error(QStringLiteral("Indirizzo %1 non valido: \"%2\" (serve un indirizzo http:// o "
                                   "https://)")
                        .arg(what, base));
    }
    // The trimmed text, not url.toString(), is kept, so the address stays as it was typed.
    return base.endsWith(u'/') ? base : base + u'/';
}

QString serviceWhat()
{
    return QStringLiteral("del servizio");
}

QString printWhat()
{
    return QStringLiteral("delle stampe");
}

// Takes every "name URL" and "name=URL" before a "--" out of args; the last one given wins.
void takeOption(QStringList &args, const QString &name, QString &value)
{
    const QString prefix = name + u'=';
    qsizetype i = 0;
    // Scanning stops at "--", so anything after it is left in args untouched.
    while (i < args.size() && args.at(i) != u"--") {
        if (args.at(i) == name) {
            // A following item beginning with "--" is taken as the next option, not a value:
            // "--service-base --print-base x" throws.
            if (i + 1 >= args.size() || args.at(i + 1).startsWith(u"--"))
                throw Error(QStringLiteral("Manca l'indirizzo dopo l'opzione %1").arg(name));
            value = args.at(i + 1);
            // i stays put after a removal, because the next item slides into its place.
            args.remove(i, 2);
        } else if (args.at(i).startsWith(prefix)) {
            value = args.at(i).mid(prefix.size());
            args.removeAt(i);
        } else {
            ++i;
        }
    }
}

} // namespace

QString serviceBase()
{
    const QString &base = overrides().serviceBase;
    return base.isEmpty() ? deploymentBase() : base;
}

QString queryPage()
{
    return decipher(stored::QueryPage);
}

QString comuniPage()
{
    return decipher(stored::ComuniPage);
}

QString uploadPage()
{
    return decipher(stored::UploadPage);
}

QString printedCardsPage()
{
    return decipher(stored::PrintedCardsPage);
}

QString newUserPage()
{
    return followBaseOverride(decipher(stored::NewUserPage));
}

QString replaceImagePage()
{
    return followBaseOverride(decipher(stored::ReplaceImagePage));
}

QString deleteImagePage()
{
    return followBaseOverride(decipher(stored::DeleteImagePage));
}

QString cardPrintPage()
{
    return decipher(stored::CardPrintPage);
}

QString listPrintPage()
{
    return decipher(stored::ListPrintPage);
}

QString defaultPrintBase()
{
    const QString &base = overrides().printBase;
    if (!base.isEmpty())
        return base;
    // An explicit print override comes first; otherwise the stored print address, moved onto the
    // service override when it starts with the deployment base.
    return followBaseOverride(QString::fromLatin1(stored::PrintBaseAddress));
}

QByteArray releasePublicKey()
{
    // The deciphered text is Base64, decoded here to the raw key bytes.
    return QByteArray::fromBase64(decipher(stored::ReleasePublicKey).toLatin1());
}

void setServiceBaseOverride(const QString &base)
{
    // Empty or blank input yields an empty base from normalisedBase, which clears the override.
    overrides().serviceBase = normalisedBase(base, serviceWhat());
}

void setPrintBaseOverride(const QString &base)
{
    overrides().printBase = normalisedBase(base, printWhat());
}

void applyServiceOverrides(QStringList &args)
{
    // The environment is read first; takeOption then overwrites these values, so a command-line
    // option wins.
    QString service = qEnvironmentVariable("TAVIX_SERVICE_BASE");
    QString print = qEnvironmentVariable("TAVIX_PRINT_BASE");
    takeOption(args, QStringLiteral("--service-base"), service);
    takeOption(args, QStringLiteral("--print-base"), print);
    // Check both before changing either, so a bad address leaves the previous state.
    const QString serviceBase = normalisedBase(service, serviceWhat());
    const QString printBase = normalisedBase(print, printWhat());
    // An empty result leaves any existing override in place, so this function never clears one.
    if (!serviceBase.isEmpty())
        overrides().serviceBase = serviceBase;
    if (!printBase.isEmpty())
        overrides().printBase = printBase;
}

QString rebaseAddress(const QString &address, const QString &deploymentBase,
                      const QString &overrideBase)
{
    // An empty deployment base would match every address, so it leaves the address unchanged, as
    // does an empty override.
    if (overrideBase.isEmpty() || deploymentBase.isEmpty() || !address.startsWith(deploymentBase))
        return address;
    return overrideBase + address.mid(deploymentBase.size());
}

} // namespace tavix
