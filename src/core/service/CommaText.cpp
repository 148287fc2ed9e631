/*
 * Joins and splits the comma text that carries lists between windows and the data module.
 * JoinCommaText quotes only the items that need it, and SplitCommaText reverses that by reading
 * quoted runs character by character.
 */
#include "core/service/CommaText.h"

namespace tavix {

namespace {

bool needsQuotes(const QString &item)
{
    for (QChar c : item) {
        // Any code unit up to 0x20 (blank or control) forces quotes, so "a b" becomes "\"a b\"".
        // An empty item stays unquoted, so ["", "x"] joins to ",x".
        if (c.unicode() <= 0x20 || c == QLatin1Char(',') || c == QLatin1Char('"'))
            return true;
    }
    return false;
}

} // namespace

QString JoinCommaText(const QStringList &items)
{
    QStringList parts;
    parts.reserve(items.size());
    for (const QString &item : items) {
        if (needsQuotes(item)) {
            QString quoted = item;
            quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
            parts << QLatin1Char('"') + quoted + QLatin1Char('"');
        } else {
            parts << item;
        }
    }
    return parts.join(QLatin1Char(','));
}

QStringList SplitCommaText(const QString &text)
{
    QStringList items;
    // A list of one empty item joins to the empty text, so it comes back as no item.
    if (text.isEmpty())
        return items;
    QString current;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c != QLatin1Char('"')) {
                current += c;
            } else if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                current += c;
                ++i;
            } else {
                quoted = false;
            }
        } else if (c == QLatin1Char('"')) {
            // A quote opens quoting anywhere in an item: x"a,b" splits to the single item xa,b.
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            items << current;
            current.clear();
        } else {
            current += c;
        }
    }
    // The last item is always added, so "a," gives "a" and "".
    items << current;
    return items;
}

} // namespace tavix
