/*
 * Turns a list of distance checks into a one-page A4 PDF and writes it to a file. reportText first
 * gathers every string the page shows; ReportPage then lays the page out top down with a vertical
 * cursor, either only measuring (no painter) or drawing. fittingSize runs the measuring pass from
 * the largest body size down until a layout fits, and reportPdf draws once at that size into an
 * in-memory buffer. writeVerificationReport checks its preconditions before any work and saves the
 * finished bytes through QSaveFile.
 */
#include "core/survey/VerificationReport.h"

#include "core/geo/ExportText.h"
#include "core/service/Error.h"
#include "core/survey/SurveyExport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <optional>

namespace tavix {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("VerificationReport", text);
}

// 254 dots per inch: ten units to the millimetre.
constexpr int kResolution = 254;
constexpr double kMm = 10.0;
// A4 in device units: 2100 by 2970, margin 150, so the text width is 1800 and the foot lies at
// 2820.
constexpr double kPageWidth = 210 * kMm, kPageHeight = 297 * kMm, kMargin = 15 * kMm;
constexpr double kWidth = kPageWidth - 2 * kMargin;
constexpr double kBottom = kPageHeight - kMargin;
constexpr double kCellPadding = 1.2 * kMm;
// The body's size in points, shrunk in steps until the page holds everything.
constexpr double kLargestSize = 9.5, kSmallestSize = 5.0, kSizeStep = 0.25;

const QColor kOkColour(0x1b, 0x7a, 0x32), kOutColour(0xc6, 0x28, 0x28);
const QColor kBandColour(0xe4, 0xe7, 0xea), kStripeColour(0xf5, 0xf6, 0xf7);

// Everything the page says, as final texts.
struct ReportText
{
    QStringList headerLines;
    ExportTable table;
    QString date;
    QString technician;
};

// The comune and terrain lines are always present; the technician and survey point lines appear
// only when non-empty.
ReportText reportText(const VerificationReportHeader &header,
                      const std::vector<DistanceCheck> &checks, Terrain terrain)
{
    ReportText t;
    t.headerLines << tr("Comune: %1").arg(header.comune);
    if (!header.technician.isEmpty())
        t.headerLines << tr("Tecnico: %1").arg(header.technician);
    if (!header.surveyPoint.isEmpty())
        t.headerLines << tr("Punto di rilievo: %1").arg(header.surveyPoint);
    t.headerLines << tr("Terreno: %1").arg(terrainName(terrain));
    t.table = distanceChecksTable(checks, terrain);
    // Only columns flagged numeric are rewritten through csvNumberCell; QList::value gives false
    // for a column past the flags, so those stay as they are.
    for (QStringList &row : t.table.rows)
        for (qsizetype c = 0; c < row.size(); ++c)
            if (t.table.numeric.value(c))
                row[c] = csvNumberCell(row[c]);
    // An invalid header time falls back to the moment the report is built.
    const QDateTime when = header.when.isValid() ? header.when : QDateTime::currentDateTime();
    t.date = tr("Data della verifica: %1").arg(when.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
    t.technician = header.technician;
    return t;
}

QFont dejaVu(double points, bool bold = false)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(points);
    font.setBold(bold);
    // No ligatures: the report's text is copied and searched ("fi", not one glyph).
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

// The page drawn top down at one body size. Without a painter it only measures, so that the
// size that fits is found by the same code that draws.
class ReportPage
{
public:
    // A null painter makes every step only advance m_y, so a measuring pass and a drawing pass at
    // the same size end at the same height.
    ReportPage(QPaintDevice &device, double size, QPainter *painter)
        : m_device(device), m_size(size), m_p(painter)
    {
    }

    // False when the table is wider than the page or the text runs past its foot.
    bool layOut(const ReportText &t)
    {
        // Widths come first so that a table too wide for the page fails before anything is
        // measured or drawn.
        const std::optional<std::vector<double>> widths = columnWidths(t.table);
        if (!widths)
            return false;
        m_y = kMargin;
        text(tr("Verifica delle distanze tra punti fiduciali"), dejaVu(m_size * 1.6, true));
        m_y += 2 * kMm;
        for (const QString &line : t.headerLines)
            text(elided(line, dejaVu(m_size)), dejaVu(m_size));
        m_y += 3 * kMm;
        tableHeader(t.table, *widths);
        for (qsizetype r = 0; r < t.table.rows.size(); ++r)
            tableRow(t.table, r, *widths);
        m_y += 1 * kMm;
        text(tr("Distanze, scarti e tolleranze in metri."), dejaVu(m_size * 0.85));
        m_y += 3 * kMm;
        text(tr("Metodo e regole"), dejaVu(m_size, true));
        text(t.table.note, dejaVu(m_size * 0.85));
        m_y += 4 * kMm;
        closing(t);
        // The page fits only when the cursor, after the closing block, ends at or above the foot.
        return m_y <= kBottom;
    }

private:
    QFontMetricsF metrics(const QFont &font) const { return QFontMetricsF(font, &m_device); }

    QString elided(const QString &line, const QFont &font) const
    {
        return metrics(font).elidedText(line, Qt::ElideRight, kWidth);
    }

    // A wrapped paragraph across the page.
    void text(const QString &content, const QFont &font)
    {
        // The box runs to the page height so boundingRect reports the whole wrapped height even
        // past the foot; overflow then shows up in the final check of layOut.
        const QRectF box(kMargin, m_y, kWidth, kPageHeight);
        const QRectF used = metrics(font).boundingRect(box, Qt::TextWordWrap, content);
        if (m_p) {
            m_p->setFont(font);
            m_p->setPen(Qt::black);
            m_p->drawText(box, Qt::TextWordWrap, content);
        }
        m_y += used.height();
    }

    QFont tableFont(bool bold = false) const { return dejaVu(m_size * 0.9, bold); }
    double rowHeight() const { return metrics(tableFont()).lineSpacing() * 1.6; }

    // A header name is printed as stacked pieces split at underscores, and its width is that of
    // its widest piece.
    static QStringList headerLines(const QString &name) { return name.split(QLatin1Char('_')); }

    // Each column as wide as its widest text, the room left shared out; nullopt when the
    // widest texts alone are wider than the page.
    std::optional<std::vector<double>> columnWidths(const ExportTable &table) const
    {
        // Body cells are measured in bold as well, so the bold verdict cells fit in the width
        // found.
        const QFontMetricsF plain = metrics(tableFont()), bold = metrics(tableFont(true));
        std::vector<double> widths;
        double total = 0;
        for (qsizetype c = 0; c < table.header.size(); ++c) {
            double widest = 0;
            for (const QString &word : headerLines(table.header[c]))
                widest = std::max(widest, bold.horizontalAdvance(word));
            for (const QStringList &row : table.rows)
                widest = std::max(widest, bold.horizontalAdvance(row.value(c)));
            widths.push_back(widest + 2 * kCellPadding);
            total += widths.back();
        }
        if (total > kWidth)
            return std::nullopt;
        // The room left is shared evenly: five columns totalling 1500 units leave 300, and each
        // gains 60.
        for (double &w : widths)
            w += (kWidth - total) / double(widths.size());
        return widths;
    }

    void tableHeader(const ExportTable &table, const std::vector<double> &widths)
    {
        const QFont font = tableFont(true);
        // The band is two lines tall plus 1.5 mm of padding.
        const double height = metrics(font).lineSpacing() * 2 + 1.5 * kMm;
        if (m_p) {
            m_p->fillRect(QRectF(kMargin, m_y, kWidth, height), kBandColour);
            m_p->setFont(font);
            m_p->setPen(Qt::black);
            double x = kMargin;
            for (qsizetype c = 0; c < table.header.size(); ++c) {
                const QRectF cell(x + kCellPadding, m_y, widths[size_t(c)] - 2 * kCellPadding,
                                  height);
                const Qt::Alignment side = table.numeric.value(c) ? Qt::AlignRight : Qt::AlignLeft;
                m_p->drawText(cell, side | Qt::AlignVCenter,
                              headerLines(table.header[c]).join(QLatin1Char('\n')));
                x += widths[size_t(c)];
            }
        }
        m_y += height;
    }

    void tableRow(const ExportTable &table, qsizetype r, const std::vector<double> &widths)
    {
        const double height = rowHeight();
        if (m_p) {
            // Odd rows are striped, so the stripes start at the second row.
            if (r % 2 == 1)
                m_p->fillRect(QRectF(kMargin, m_y, kWidth, height), kStripeColour);
            double x = kMargin;
            const QStringList &row = table.rows[r];
            // A row shorter than the header draws fewer cells; cells beyond the header's columns
            // are not drawn.
            for (qsizetype c = 0; c < row.size() && c < qsizetype(widths.size()); ++c) {
                const QRectF cell(x + kCellPadding, m_y, widths[size_t(c)] - 2 * kCellPadding,
                                  height);
                // The last cell of each row is taken as the verdict: bold, green when it equals
                // the Ok verdict text, red otherwise.
                cellText(cell, row[c], table.numeric.value(c), c == row.size() - 1);
                x += widths[size_t(c)];
            }
            m_p->setPen(QPen(kBandColour, 0.2 * kMm));
            m_p->drawLine(QPointF(kMargin, m_y + height), QPointF(kMargin + kWidth, m_y + height));
        }
        m_y += height;
    }

    void cellText(const QRectF &cell, const QString &value, bool numeric, bool verdict)
    {
        QColor colour = Qt::black;
        if (verdict)
            colour = value == verdictText(Verdict::Ok) ? kOkColour : kOutColour;
        m_p->setFont(tableFont(verdict));
        m_p->setPen(colour);
        m_p->drawText(cell, (numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, value);
    }

    // The date on the left; the technician's name over a line for the signature on the right.
    void closing(const ReportText &t)
    {
        const QFont font = dejaVu(m_size);
        const double line = metrics(font).lineSpacing();
        // The technician's block takes the right half of the text width.
        const QRectF right(kMargin + kWidth / 2, m_y, kWidth / 2, line);
        if (m_p) {
            m_p->setFont(font);
            m_p->setPen(Qt::black);
            m_p->drawText(QRectF(kMargin, m_y, kWidth / 2, line), Qt::AlignLeft, t.date);
            m_p->drawText(right, Qt::AlignHCenter, elided(tr("Il tecnico"), font));
            if (!t.technician.isEmpty())
                m_p->drawText(right.translated(0, line), Qt::AlignHCenter,
                              metrics(font).elidedText(t.technician, Qt::ElideRight, kWidth / 2));
            // The signature line sits three lines plus 8 mm below the block's top, under the label
            // and the name; the cursor advances by the same amount with or without a painter.
            const double signature = m_y + 3 * line + 8 * kMm;
            m_p->setPen(QPen(Qt::black, 0.2 * kMm));
            m_p->drawLine(QPointF(right.left() + 10 * kMm, signature),
                          QPointF(right.right() - 10 * kMm, signature));
        }
        m_y += 3 * line + 8 * kMm;
    }

    QPaintDevice &m_device;
    double m_size;
    QPainter *m_p;
    double m_y = kMargin;
};

// The largest body size at which the page holds everything; nullopt when none does.
std::optional<double> fittingSize(QPaintDevice &device, const ReportText &t)
{
    // Sizes tried are 9.5, 9.25, and so on down to 5.0, nineteen in all; 0.25 is exact in binary,
    // so 5.0 is reached and tested.
    for (double size = kLargestSize; size >= kSmallestSize; size -= kSizeStep)
        if (ReportPage(device, size, nullptr).layOut(t))
            return size;
    return std::nullopt;
}

// pairs serves only the message when nothing fits.
QByteArray reportPdf(const ReportText &t, int pairs)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageOrientation(QPageLayout::Portrait);
        // Zero margins put device coordinates at the paper's corner, so kMargin alone sets the
        // margins.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(kResolution);
        writer.setTitle(tr("Verifica delle distanze tra punti fiduciali"));
        writer.setCreator(QStringLiteral("Tavix"));
        // Measuring on the writer itself gives font metrics at the same resolution as the drawing.
        const std::optional<double> size = fittingSize(writer, t);
        if (!size)
            throw Error(tr("Le coppie da verificare (%1) non stanno in una pagina: dividerle in "
                           "più verifiche")
                            .arg(pairs));
        QPainter painter;
        if (!painter.begin(&writer))
            throw Error(tr("Impossibile preparare il documento della verifica"));
        // The result is not checked: the same size already passed the measuring pass.
        ReportPage(writer, *size, &painter).layOut(t);
        painter.end();
    }
    return buffer.data();
}

} // namespace

void writeVerificationReport(const QString &path, const VerificationReportHeader &header,
                             const std::vector<DistanceCheck> &checks, Terrain terrain)
{
    // Font metrics and the PDF writer need a GUI application, so this is checked before anything
    // else.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        throw Error(tr("La stampa della verifica richiede l'interfaccia grafica"));
    if (checks.empty())
        throw Error(tr("Nessuna coppia da verificare: la stampa non è stata prodotta"));
    // reportPdf throws before the file is opened, so a report that does not fit leaves an existing
    // file untouched.
    const QByteArray pdf = reportPdf(reportText(header, checks, terrain), int(checks.size()));
    QSaveFile file(path);
    // commit replaces the target only after a complete write; any failed step throws with the
    // file's error text.
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit())
        throw Error(tr("Impossibile scrivere il file %1: %2")
                        .arg(QDir::toNativeSeparators(path), file.errorString()));
}

} // namespace tavix
