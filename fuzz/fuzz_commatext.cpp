// The client's comma text and sheet rules, fed the same text. A comma text splits and joins
// back to the same items, and a list of items (one per line) survives join and split; a sheet
// or PF value that normalises is a fixed point of its normaliser; the field's rules never fail
// on any text.

#include "FuzzCheck.h"

#include "core/controls/SheetRules.h"
#include "core/service/CommaText.h"

#include <cstdint>

using namespace tavix;
using sheet::Sequenza;

namespace {

void commaText(const QString &text)
{
    const QStringList items = SplitCommaText(text);
    // A lone empty item (from '"' or '""') joins to the empty text, which is no item.
    if (items != QStringList{QString()})
        fuzzCheck(SplitCommaText(JoinCommaText(items)) == items, "split, join, split is stable");
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (lines != QStringList{QString()})
        fuzzCheck(SplitCommaText(JoinCommaText(lines)) == lines, "a list survives join and split");
}

void fixedPoint(bool (*normalise)(QString &), const QString &text, const char *what)
{
    QString once = text;
    if (!normalise(once)) {
        fuzzCheck(once == text, "an invalid value is left as it was");
        return;
    }
    QString twice = once;
    fuzzCheck(normalise(twice) && twice == once, what);
}

void sheetRules(const QString &text)
{
    fixedPoint(sheet::NormalisePF, text, "a canonical PF stays canonical");
    fixedPoint(sheet::NormaliseSheet, text, "a canonical sheet stays canonical");
    for (Sequenza sequenza : {Sequenza::oPFFoglio, Sequenza::oFoglioPF}) {
        QString normalised = text;
        if (sheet::NormaliseText(normalised, sequenza)) {
            QString again = normalised;
            fuzzCheck(sheet::NormaliseText(again, sequenza) && again == normalised,
                      "a canonical entry stays canonical");
        }
        for (int parametri = 1; parametri <= 2; ++parametri) {
            QString validated = text;
            sheet::validateText(validated, parametri, sequenza);
            const QChar last = text.isEmpty() ? QLatin1Char('/') : text.back();
            sheet::CheckKey(text.chopped(text.isEmpty() ? 0 : 1), false, last, parametri, sequenza);
            sheet::CheckKey(text, true, QLatin1Char('\r'), parametri, sequenza);
            sheet::LeaveStep(text, parametri, sequenza, true);
            sheet::LeaveStep(text, parametri, sequenza, false);
        }
    }
    sheet::partCount(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    commaText(text);
    if (size <= 64) // the field holds a short entry
        sheetRules(text);
    return 0;
}
