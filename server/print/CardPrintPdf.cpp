// The card as a PDF: the same two A4 sheets as the HTML page, drawn as vector text.
#include "print/CardSheet.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>

#include <mutex>

namespace tafserver {
namespace {

// 254 dots per inch: ten units to the millimetre.
constexpr int kResolution = 254;
// Every length below is written in millimetres times kMm. The A4 page is 2100 by 2970 units, and
// the usable width is 210 - 24 = 186 mm.
constexpr double kMm = 10.0;
constexpr double kPageW = 210 * kMm;
constexpr double kPageH = 297 * kMm;
constexpr double kMargin = 12 * kMm;
constexpr double kWidth = kPageW - 2 * kMargin;

// Reads the card's std::string fields as UTF-8 for Qt drawing.
QString q(const std::string &text)
{
    return QString::fromStdString(text);
}

// Draws one sheet from the top down.
class SheetPainter
{
public:
    // Holds the painter by reference, so the QPainter must outlive this object. m_y is the running
    // top edge in device units: each block draws from it and then advances it.
    explicit SheetPainter(QPainter &p) : m_p(p) {}

    void header(const CardSheet &s, const char *side)
    {
        // Restarting at the top margin lets one SheetPainter draw both sheets. The header leaves
        // m_y at 12 + 14 + 2 = 28 mm.
        m_y = kMargin;
        setFont(15, true);
        m_p.drawText(QRectF(kMargin, m_y, kWidth * 0.7, 8 * kMm), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("MONOGRAFIA DEL PUNTO FIDUCIALE"));
        setFont(9, false);
        QString subtitle = QStringLiteral("Catasto terreni - %1").arg(QLatin1String(side));
        if (s.layout == CardLayout::Pregeo)
            subtitle += QStringLiteral(" - formato PREGEO");
        m_p.drawText(QRectF(kMargin, m_y + 8 * kMm, kWidth * 0.6, 5 * kMm),
                     Qt::AlignLeft | Qt::AlignVCenter, subtitle);
        // The code box is 62 mm wide and flush with the right end of the usable width.
        const QRectF code(kMargin + kWidth - 62 * kMm, m_y + 1 * kMm, 62 * kMm, 10 * kMm);
        m_p.setPen(QPen(Qt::black, 0.6 * kMm));
        m_p.drawRect(code);
        setFont(12, true, true);
        m_p.drawText(code, Qt::AlignCenter, q(s.pfCode()));
        m_y += 14 * kMm;
        m_p.setPen(QPen(Qt::black, 0.5 * kMm));
        m_p.drawLine(QPointF(kMargin, m_y), QPointF(kMargin + kWidth, m_y));
        m_y += 2 * kMm;
    }

    void section(const QString &title)
    {
        // A section always costs 8 mm: a 2 mm gap, a 5 mm shaded band with a 0.8 mm dark tab at
        // its left, then 1 mm before the content.
        m_y += 2 * kMm;
        const QRectF band(kMargin, m_y, kWidth, 5 * kMm);
        m_p.fillRect(band, QColor(0xe4, 0xe7, 0xea));
        m_p.fillRect(QRectF(kMargin, m_y, 0.8 * kMm, 5 * kMm), Qt::black);
        setFont(8.5, true);
        m_p.setPen(Qt::black);
        m_p.drawText(band.adjusted(2.5 * kMm, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     title.toUpper());
        m_y += 6 * kMm;
    }

    // Titles over values, in equal columns.
    void grid(std::initializer_list<std::pair<const char *, std::string>> items,
              bool numbers = false)
    {
        // Columns share the width equally: four items give 186 / 4 = 46.5 mm each.
        const double w = kWidth / double(items.size());
        double x = kMargin;
        for (const auto &[title, value] : items) {
            m_p.setPen(QPen(QColor(0x55, 0x55, 0x55), 0.2 * kMm));
            const QRectF head(x, m_y, w, 4 * kMm);
            // Each cell is a 4 mm title strip over a 7 mm value box, so a row moves m_y down by 11
            // mm.
            const QRectF body(x, m_y + 4 * kMm, w, 7 * kMm);
            m_p.fillRect(head, QColor(0xf4, 0xf5, 0xf6));
            m_p.drawRect(head);
            m_p.drawRect(body);
            setFont(6, false);
            m_p.setPen(QColor(0x33, 0x33, 0x33));
            m_p.drawText(head.adjusted(1.2 * kMm, 0, -1 * kMm, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         QString::fromUtf8(title).toUpper());
            m_p.setPen(Qt::black);
            // numbers selects the monospaced font and right alignment, so digits line up from row
            // to row. A value too wide for its box is cut with an ellipsis, not wrapped.
            setFont(9.5, true, numbers);
            m_p.drawText(body.adjusted(1.5 * kMm, 0, -1.5 * kMm, 0),
                         (numbers ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                         elided(q(value), body.width() - 3 * kMm));
            x += w;
        }
        m_y += 11 * kMm;
    }

    template <std::size_t N>
    void lines(const QString &title, const std::array<std::string, N> &rows)
    {
        // Draws one ruled line per element, empty strings included, so the block always takes 8 +
        // 6N + 1 mm, which is 27 mm for N = 3. front() relies on this to reserve room for the
        // annotations.
        section(title);
        setFont(9.5, false);
        for (const std::string &row : rows) {
            m_p.setPen(Qt::black);
            m_p.drawText(QRectF(kMargin + 1 * kMm, m_y, kWidth - 2 * kMm, 5.5 * kMm),
                         Qt::AlignLeft | Qt::AlignBottom, elided(q(row), kWidth - 2 * kMm));
            m_y += 6 * kMm;
            m_p.setPen(QPen(QColor(0x99, 0x99, 0x99), 0.1 * kMm));
            m_p.drawLine(QPointF(kMargin, m_y), QPointF(kMargin + kWidth, m_y));
        }
        m_y += 1 * kMm;
    }

    void figure(const QRectF &box, const QString &caption, bool named, const std::string &bytes)
    {
        // Leaves m_y unchanged: the caller places the box and then skips past it.
        m_p.setPen(QPen(QColor(0x55, 0x55, 0x55), 0.2 * kMm));
        const QRectF head(box.left(), box.top(), box.width(), 4.5 * kMm);
        m_p.fillRect(head, QColor(0xf4, 0xf5, 0xf6));
        m_p.drawRect(box);
        m_p.drawLine(head.bottomLeft(), head.bottomRight());
        setFont(6, false);
        m_p.drawText(head.adjusted(1.2 * kMm, 0, -1 * kMm, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     elided(caption.toUpper(), head.width() - 2.2 * kMm));
        const QRectF frame =
            box.adjusted(1.5 * kMm, head.height() + 1.5 * kMm, -1.5 * kMm, -1.5 * kMm);
        QImage image;
        // Decoding is tried only when the card names an image and bytes were supplied; a failed
        // decode also leaves the image null.
        if (named && !bytes.empty())
            image.loadFromData(reinterpret_cast<const uchar *>(bytes.data()), int(bytes.size()));
        if (image.isNull()) {
            setFont(8, false);
            m_p.setPen(QColor(0x77, 0x77, 0x77));
            // The placeholder tells a named image that the archive cannot supply apart from a card
            // with no image.
            m_p.drawText(frame, Qt::AlignCenter,
                         named ? QStringLiteral("Immagine non disponibile nell'archivio")
                               : QStringLiteral("Nessuna immagine associata"));
            return;
        }
        // Fits the image inside the frame keeping its aspect ratio and centres it; a 400x300
        // picture in a 90x90 mm frame becomes 90x67.5 mm.
        QSizeF size = QSizeF(image.size()).scaled(frame.size(), Qt::KeepAspectRatio);
        const QRectF target(frame.center().x() - size.width() / 2,
                            frame.center().y() - size.height() / 2, size.width(), size.height());
        m_p.drawImage(target, image);
    }

    void paragraph(const QString &text)
    {
        setFont(9, false);
        m_p.setPen(Qt::black);
        // The box is a fixed 14 mm high, and m_y advances 16 mm however many lines the wrapped
        // text takes.
        const QRectF area(kMargin, m_y + 2 * kMm, kWidth, 14 * kMm);
        m_p.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
        m_y += 16 * kMm;
    }

    void signatures(const QString &left, const QString &right, double gapAbove)
    {
        m_y += gapAbove;
        // Two lines (186 - 20) / 2 = 83 mm long with a 20 mm gap between them, each captioned in a
        // 4 mm strip just below.
        const double w = (kWidth - 20 * kMm) / 2;
        m_p.setPen(QPen(Qt::black, 0.2 * kMm));
        setFont(8, false);
        for (const auto &[x, text] :
             {std::pair{kMargin, left}, std::pair{kMargin + w + 20 * kMm, right}}) {
            m_p.drawLine(QPointF(x, m_y), QPointF(x + w, m_y));
            m_p.drawText(QRectF(x, m_y + 0.5 * kMm, w, 4 * kMm), Qt::AlignCenter, text);
        }
        m_y += 6 * kMm;
    }

    void footer(const CardSheet &s, int page)
    {
        // Placed from the page bottom, not from m_y, so the footer sits at the same height on both
        // sheets whatever was drawn above it.
        const double y = kPageH - kMargin - 5 * kMm;
        m_p.setPen(QPen(QColor(0x99, 0x99, 0x99), 0.15 * kMm));
        m_p.drawLine(QPointF(kMargin, y), QPointF(kMargin + kWidth, y));
        setFont(7, false);
        m_p.setPen(QColor(0x44, 0x44, 0x44));
        const QRectF band(kMargin, y + 0.5 * kMm, kWidth, 4 * kMm);
        m_p.drawText(band, Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Scheda prodotta il %1 dal servizio online dei punti fiduciali")
                         .arg(q(s.producedAt)));
        m_p.drawText(band, Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("Foglio %1 di 2").arg(page));
    }

    double y() const { return m_y; }
    void skip(double dy) { m_y += dy; }

private:
    void setFont(double points, bool bold, bool mono = false)
    {
        // Fonts are requested by family name; Qt substitutes another family when the named one is
        // not installed.
        QFont font(mono ? QStringLiteral("DejaVu Sans Mono") : QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(points);
        font.setBold(bold);
        m_p.setFont(font);
    }

    QString elided(const QString &text, double width) const
    {
        // The width is truncated to whole device units and measured with the current font, so
        // setFont must be called before elided.
        return m_p.fontMetrics().elidedText(text, Qt::ElideRight, int(width));
    }

    QPainter &m_p;
    double m_y = kMargin;
};

// The identity block shared by both sheets; the PREGEO layout adds a third row for the cadastral
// office.
void identity(SheetPainter &sheet, const CardSheet &s)
{
    sheet.section(QStringLiteral("Identificazione"));
    sheet.grid({{"Provincia", s.provincia},
                {"Comune", s.comune},
                {"Codice", s.codice},
                {"Sezione", s.sezione}});
    sheet.grid({{"Foglio", s.foglio.substr(0, 3)},
                {"Allegato", s.allegato},
                {"PF", s.pf},
                {"Particella", s.particella},
                {"Attendibilità planim.", s.attendibilita}});
    if (s.layout == CardLayout::Pregeo)
        sheet.grid({{"Sportello catastale di", s.sportello}});
}

void front(SheetPainter &sheet, const CardSheet &s)
{
    sheet.header(s, "fronte");
    identity(sheet, s);
    sheet.lines(QStringLiteral("Riferimenti planimetrici"), s.rifPlanim);
    sheet.lines(QStringLiteral("Riferimenti altimetrici"), s.rifAltim);
    if (s.hasCoordinates()) {
        const auto &c = s.coordinates;
        sheet.section(QStringLiteral("Coordinate e quota"));
        sheet.grid({{"Cassini-Soldner X (Nord)", c[0]},
                    {"Cassini-Soldner Y (Est)", c[1]},
                    {"Origine", c[2]}},
                   true);
        sheet.grid({{"Gauss-Boaga Nord", c[3]}, {"Gauss-Boaga Est", c[4]}, {"Fuso", c[5]}}, true);
        sheet.grid({{"Quota s.l.m. (m)", c[6]}, {"Attendibilità altimetrica", c[7]}}, true);
    }
    sheet.section(QStringLiteral("Immagini"));
    // The annotations close the sheet; the pictures share what is left above them.
    const double annotations = 2 * kMm + 6 * kMm + 3 * 6 * kMm + 1 * kMm;
    // With annotations = 2 + 6 + 18 + 1 = 27 mm and 7 mm kept for the footer, bottom = 297 - 12 -
    // 7 - 27 = 251 mm.
    const double bottom = kPageH - kMargin - 7 * kMm - annotations;
    const double space = bottom - sheet.y();
    // The photograph takes 48% of the free height across the full width, and the two lower figures
    // split the rest side by side after a 3 mm gap. With m_y at 150 mm: space = 101 mm, wide =
    // 48.48 mm, and each lower box is 49.52 mm high and 91.5 mm wide.
    const double wide = space * 0.48;
    const double half = (kWidth - 3 * kMm) / 2;
    sheet.figure(QRectF(kMargin, sheet.y(), kWidth, wide),
                 QStringLiteral("Fotografia o schizzo prospettico per indicazione del punto di "
                                "riferimento altimetrico"),
                 s.named[kFotografia], s.images[kFotografia]);
    const double lower = sheet.y() + wide + 3 * kMm;
    const double height = space - wide - 3 * kMm;
    sheet.figure(QRectF(kMargin, lower, half, height), QStringLiteral("Estratto di mappa"),
                 s.named[kEstratto], s.images[kEstratto]);
    sheet.figure(QRectF(kMargin + half + 3 * kMm, lower, half, height),
                 QStringLiteral("Particolari (monografia di dettaglio)"), s.named[kMonografia],
                 s.images[kMonografia]);
    // figure() never moves m_y, so the whole image area is skipped at once, and the annotations
    // start exactly at bottom.
    sheet.skip(space);
    sheet.lines(QStringLiteral("Annotazioni"), s.annotazioni);
    sheet.footer(s, 1);
}

void back(SheetPainter &sheet, const CardSheet &s)
{
    sheet.header(s, "retro");
    identity(sheet, s);
    if (s.layout == CardLayout::Pregeo) {
        sheet.section(QStringLiteral("Informazione ausiliaria"));
        // PREGEO reserves a fixed 120 mm box; the 122 mm skip leaves 2 mm below it.
        sheet.figure(QRectF(kMargin, sheet.y(), kWidth, 120 * kMm),
                     QStringLiteral("Informazione ausiliaria (informazioni aggiuntive)"),
                     s.named[kInfoAusiliaria], s.images[kInfoAusiliaria]);
        sheet.skip(122 * kMm);
    }
    sheet.section(QStringLiteral("Il tecnico"));
    sheet.grid({{"Nome e cognome", s.tecnico}, {"Qualifica", s.qualifica}});
    sheet.grid({{"Iscritto all'albo della provincia di", s.provinciaTecnico},
                {"Numero di iscrizione", s.albo}});
    sheet.paragraph(QStringLiteral(
        "Il sottoscritto tecnico dichiara che i riferimenti, le immagini e le annotazioni della "
        "presente monografia corrispondono allo stato dei luoghi rilevato alla data del "
        "sopralluogo."));
    sheet.signatures(QStringLiteral("Data del sopralluogo"),
                     QStringLiteral("Timbro e firma del tecnico"), 12 * kMm);
    // Norma sheets end with three empty ruled lines and a second pair of signature lines for the
    // office that receives the card.
    if (s.layout == CardLayout::Norma) {
        sheet.lines(QStringLiteral("Spazio riservato all'ufficio"), std::array<std::string, 3>{});
        sheet.signatures(QStringLiteral("Data di ricezione"), QStringLiteral("Il funzionario"),
                         14 * kMm);
    }
    sheet.footer(s, 2);
}

} // namespace

std::string cardPdf(const CardSheet &s)
{
    // Fonts and the PDF engine are shared by the whole process: one document at a time.
    static std::mutex oneAtATime;
    const std::lock_guard lock(oneAtATime);

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner scope matters. The painter is destroyed before the writer and ends the
        // painting, and only once both are gone is the PDF complete in bytes.
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        // Zero margins and 254 dpi put the device origin at the page corner at ten units per
        // millimetre, as every SheetPainter measurement assumes.
        writer.setResolution(kResolution);
        writer.setTitle(QStringLiteral("Monografia %1 - %2").arg(q(s.pfCode()), q(s.comune)));
        writer.setCreator(QStringLiteral("tafserver"));
        QPainter painter(&writer);
        SheetPainter sheet(painter);
        front(sheet, s);
        // The same SheetPainter carries on to the second sheet, and back() resets m_y through
        // header().
        writer.newPage();
        back(sheet, s);
    }
    return bytes.toStdString();
}

} // namespace tafserver
