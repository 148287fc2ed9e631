/*
 * Reads and writes the base layer lists and the per-comune local fits, all kept as settings text.
 * parseBaseLayers splits entries on ";;", and parseOne splits each entry on "|" into a WmsLayer
 * that baseLayerFault then checks. baseLayerText writes the same format back, so a list saved by
 * setUserBaseLayers parses again. The chosen title and each comune's fit "a b tx ty" sit under
 * their own keys, with numbers in the C locale.
 */
#include "core/map/BaseLayerCatalogue.h"

#include "core/geo/TafGeoRows.h"
#include "core/service/ResultTable.h"
#include "core/service/StoredConstants.h"
#include "core/settings/CRGestioneRegistro.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace tavix {

namespace {

const QString kSfondo = QStringLiteral("Sfondo");                   // chosen title, "-" for none
const QString kSfondiUtente = QStringLiteral("SfondiUtente");       // the user's layers
const QString kAllineamento = QStringLiteral("AllineamentoMappa_"); // + comune: "a b tx ty"
constexpr int MaxLayers = 32;
constexpr int MaxFieldChars = 1000;

// Seventeen significant digits in 'g' form read back as the same double, and the C locale keeps
// "." as the decimal point whatever the user's locale.
QString number(double value)
{
    return QLocale::c().toString(value, 'g', 17);
}

std::optional<WmsLayer> parseOne(const QString &entry, QString &fault)
{
    // An entry needs exactly eight fields. A "|" inside a title or attribution changes the count,
    // and the entry is refused.
    const QStringList f = entry.split(QLatin1Char('|'));
    if (f.size() != 8) {
        fault = QObject::tr("sfondo \"%1\": servono 8 campi separati da |").arg(entry.left(40));
        return std::nullopt;
    }
    WmsLayer l;
    l.title = f[0].trimmed();
    // StrictMode makes QUrl reject a malformed address instead of correcting it, so baseLayerFault
    // finds it invalid.
    l.address = QUrl(f[1].trimmed(), QUrl::StrictMode);
    l.version = f[2].trimmed();
    l.layers = f[3].split(QLatin1Char(' '), Qt::SkipEmptyParts);
    l.format = f[4].trimmed();
    // Codes that are not positive integers are dropped without a fault: "3044 x 25832" gives 3044
    // and 25832.
    for (const QString &code : f[5].split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int epsg = code.toInt(&ok);
        if (ok && epsg > 0)
            l.crs << epsg;
    }
    l.attribution = f[6].trimmed();
    bool scaleOk = false;
    l.maxScale = QLocale::c().toDouble(f[7].trimmed(), &scaleOk);
    // A scale that does not parse, or is negative, gives the scale fault. Otherwise the full check
    // decides; "0" passes as any scale.
    fault = scaleOk && l.maxScale >= 0
                ? baseLayerFault(l)
                : QObject::tr("sfondo \"%1\": scala non valida").arg(l.title);
    return fault.isEmpty() ? std::optional(l) : std::nullopt;
}

} // namespace

QString baseLayerFault(const WmsLayer &l)
{
    // Layer names take 1 to 100 letters, digits or "_ . : -". A format is "image/" followed by up
    // to 40 lowercase characters, so "image/png" passes and "image/PNG" does not.
    static const QRegularExpression layerName(QStringLiteral("^[A-Za-z0-9_.:\\-]{1,100}$"));
    static const QRegularExpression format(QStringLiteral("^image/[a-z0-9.+\\-;=]{1,40}$"));
    const QString who = QObject::tr("sfondo \"%1\"").arg(l.title);
    if (l.title.isEmpty() || l.title.size() > 80)
        return QObject::tr("sfondo senza nome o con un nome troppo lungo");
    if (!l.address.isValid() || l.address.host().isEmpty() ||
        (l.address.scheme() != QLatin1String("http") &&
         l.address.scheme() != QLatin1String("https")))
        return QObject::tr("%1: l'indirizzo deve iniziare con http:// o https://").arg(who);
    if (l.version != QLatin1String("1.3.0") && l.version != QLatin1String("1.1.1"))
        return QObject::tr("%1: versione WMS 1.3.0 o 1.1.1").arg(who);
    if (l.layers.isEmpty())
        return QObject::tr("%1: manca il nome dei layer").arg(who);
    for (const QString &name : l.layers)
        if (!layerName.match(name).hasMatch())
            return QObject::tr("%1: nome di layer non valido: %2").arg(who, name.left(40));
    if (!format.match(l.format).hasMatch())
        return QObject::tr("%1: formato immagine non valido (es. image/png)").arg(who);
    // Usability is judged by the CRS preferred for the Ovest plane; 0 means none of the codes
    // serves it.
    if (preferredCrs(l.crs, Fuso::Ovest) == 0)
        return QObject::tr("%1: nessun sistema utilizzabile tra quelli indicati (servono "
                           "EPSG:6706, 4258, 4326, 25832-25833 o 3044-3045)")
            .arg(who);
    if (l.attribution.size() > 200)
        return QObject::tr("%1: attribuzione troppo lunga").arg(who);
    return {};
}

QList<WmsLayer> parseBaseLayers(const QString &text, QStringList *faults)
{
    QList<WmsLayer> layers;
    // SkipEmptyParts drops the gaps in ";;;;". An entry made only of blanks is skipped on the next
    // line with no fault.
    for (const QString &entry : text.split(QStringLiteral(";;"), Qt::SkipEmptyParts)) {
        if (entry.trimmed().isEmpty())
            continue;
        QString fault;
        std::optional<WmsLayer> layer;
        // Once 32 layers are kept, any further entry is refused without parsing, and so is any
        // entry over 1000 characters; both get the same fault.
        if (layers.size() >= MaxLayers || entry.size() > MaxFieldChars)
            fault = QObject::tr("sfondo troppo lungo o troppi sfondi");
        else
            layer = parseOne(entry, fault);
        // A sound entry whose title repeats an earlier one leaves fault empty, so it is dropped
        // with nothing reported; the first one wins.
        if (layer && std::none_of(layers.begin(), layers.end(), [&](const WmsLayer &other) {
                return other.title == layer->title;
            }))
            layers << *layer;
        else if (faults && !fault.isEmpty())
            *faults << fault;
    }
    return layers;
}

QString baseLayerText(const WmsLayer &l)
{
    QStringList crs;
    for (int epsg : l.crs)
        crs << QString::number(epsg);
    // The fields are written in the order parseOne reads them, and maxScale goes through number()
    // so that it reads back in the C locale.
    return QStringList{
        l.title,  l.address.toString(),       l.version,     l.layers.join(QLatin1Char(' ')),
        l.format, crs.join(QLatin1Char(' ')), l.attribution, number(l.maxScale)}
        .join(QLatin1Char('|'));
}

QList<WmsLayer> deploymentBaseLayers()
{
    // isNull tells unset from empty: a TAVIX_BASE_LAYERS set to empty gives no deployment layers
    // rather than the stored list.
    const QByteArray replaced = qgetenv("TAVIX_BASE_LAYERS");
    return parseBaseLayers(replaced.isNull() ? QString::fromUtf8(stored::BaseLayers)
                                             : QString::fromUtf8(replaced));
}

QList<WmsLayer> userBaseLayers(const SettingsStore &settings)
{
    return parseBaseLayers(settings.ReadSetting(kSfondiUtente));
}

void setUserBaseLayers(SettingsStore &settings, const QList<WmsLayer> &layers)
{
    QStringList entries;
    for (const WmsLayer &l : layers)
        entries << baseLayerText(l);
    settings.WriteSetting(kSfondiUtente, entries.join(QStringLiteral(";;")));
}

QString chosenBaseLayer(const SettingsStore &settings, const QList<WmsLayer> &offered)
{
    const QString chosen = settings.ReadSetting(kSfondo);
    // "-" records an explicit choice of none. An unset or unknown title falls to the first offered
    // layer, or to none when nothing is offered.
    if (chosen == QLatin1String("-"))
        return {};
    for (const WmsLayer &l : offered)
        if (l.title == chosen)
            return chosen;
    return offered.isEmpty() ? QString() : offered.first().title;
}

void setChosenBaseLayer(SettingsStore &settings, const QString &title)
{
    // An empty title is stored as "-", so it differs from a choice never made.
    settings.WriteSetting(kSfondo, title.isEmpty() ? QStringLiteral("-") : title);
}

QString fitComune(const ResultTable &table)
{
    const int field = optionalField(table, QStringLiteral("Comune"));
    // Only the first row's "Comune" is used, trimmed. A missing field or a table with no rows
    // gives an empty text.
    return field >= 0 && table.rowCount() > 0 ? table.textAt(0, field).trimmed() : QString();
}

std::optional<Similarity> localFit(const SettingsStore &settings, const QString &comune)
{
    // A fit is stored as four blank-separated numbers. Any other count, or a value that does not
    // parse or is not finite, gives no fit.
    const QStringList parts =
        settings.ReadSetting(kAllineamento + comune).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 4)
        return std::nullopt;
    double v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = QLocale::c().toDouble(parts[i], &ok);
        if (!ok || !std::isfinite(v[i]))
            return std::nullopt;
    }
    // A stored fit that is no correction of a datum (a hand-edited file) is not applied.
    const Similarity s{v[0], v[1], v[2], v[3]};
    return isDatumCorrection(s) ? std::optional(s) : std::nullopt;
}

void setLocalFit(SettingsStore &settings, const QString &comune,
                 const std::optional<Similarity> &fit)
{
    // Without a fit an empty text is written, which localFit reads back as zero parts, meaning no
    // fit.
    settings.WriteSetting(
        kAllineamento + comune,
        fit ? QStringList{number(fit->a), number(fit->b), number(fit->tx), number(fit->ty)}.join(
                  QLatin1Char(' '))
            : QString());
}

} // namespace tavix
