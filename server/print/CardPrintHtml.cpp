// The card as an HTML page: two A4 sheets, front and back, printed from the browser.
#include "print/CardSheet.h"

#include "common/Html.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

namespace tafserver {
namespace {

// On screen each .foglio is an A4 sheet with a shadow on grey. In print, height is fixed at 276mm,
// just under the 277mm left by 297mm minus two 10mm page margins, and overflow is hidden. Each
// sheet breaks to a new page except the last, so front and back print as exactly two pages.
constexpr std::string_view kStyle = R"css(
@page { size: A4; margin: 10mm; }
* { box-sizing: border-box; }
body { margin: 0; background: #8a9199; color: #111;
       font: 9pt/1.25 "DejaVu Sans", Arial, Helvetica, sans-serif; }
.foglio { width: 210mm; min-height: 297mm; margin: 8mm auto; padding: 10mm; background: #fff;
          box-shadow: 0 1px 6px rgba(0,0,0,.4); display: flex; flex-direction: column; }
@media print {
  body { background: #fff; }
  .foglio { width: auto; min-height: 0; height: 276mm; margin: 0; padding: 0; box-shadow: none;
            overflow: hidden; break-after: page; page-break-after: always; }
  .foglio:last-child { break-after: auto; page-break-after: auto; }
}
header { display: flex; justify-content: space-between; align-items: flex-end;
         border-bottom: 2px solid #111; padding-bottom: 1.5mm; margin-bottom: 1mm; }
header h1 { font-size: 13pt; margin: 0; letter-spacing: .04em; }
header p { margin: .5mm 0 0; font-size: 8pt; }
.codice { border: 2px solid #111; padding: 1.2mm 3mm; font: bold 12pt "DejaVu Sans Mono", monospace; }
h2 { font-size: 8pt; text-transform: uppercase; letter-spacing: .05em; margin: 2.5mm 0 1mm;
     padding: .5mm 2mm; background: #e4e7ea; border-left: 3px solid #111; }
table { border-collapse: collapse; width: 100%; table-layout: fixed; }
td, th { border: 1px solid #555; padding: .4mm 1.5mm; vertical-align: middle; }
th { font-size: 6pt; font-weight: normal; text-transform: uppercase; color: #333; text-align: left;
     background: #f4f5f6; }
td { font-weight: bold; height: 5.5mm; overflow: hidden; white-space: nowrap; text-overflow: ellipsis; }
td.num { font-family: "DejaVu Sans Mono", monospace; text-align: right; }
.righe div { border-bottom: 1px solid #aaa; height: 5.5mm; padding: .8mm 1mm 0; overflow: hidden;
             white-space: nowrap; }
.immagini { display: grid; grid-template-columns: minmax(0, 1fr) minmax(0, 1fr); gap: 2mm; }
figure { margin: 0; border: 1px solid #555; min-width: 0; }
figure.largo { grid-column: 1 / 3; }
figcaption { font-size: 6pt; text-transform: uppercase; padding: .5mm 1.5mm; background: #f4f5f6;
             border-bottom: 1px solid #555; }
.quadro { height: 40mm; display: flex; align-items: center; justify-content: center; padding: 1mm; }
figure.largo .quadro { height: 46mm; }
figure.ausiliaria .quadro { height: 140mm; }
.quadro img { max-width: 100%; max-height: 100%; min-width: 0; object-fit: contain; }
.vuoto { color: #777; font-style: italic; }
.firme { display: grid; grid-template-columns: 1fr 1fr; gap: 12mm; margin-top: 14mm; }
.firme div { border-top: 1px solid #111; padding-top: 1mm; font-size: 8pt; text-align: center; }
.dichiarazione { margin: 4mm 0 0; text-align: justify; }
footer { margin-top: auto; padding-top: 1.5mm; border-top: 1px solid #999; font-size: 7pt; color: #444;
         display: flex; justify-content: space-between; }
)css";

std::string e(std::string_view text)
{
    return htmlEscape(text);
}

// Browsers show PNG, JPEG and GIF; any other stored picture is sent as PNG.
std::string dataUri(const std::string &bytes)
{
    const QByteArray data = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
    // shown starts as the stored bytes and is sent unchanged for PNG, JPEG and GIF.
    QByteArray shown = data;
    const char *type = nullptr;
    if (data.startsWith("\x89PNG"))
        type = "image/png";
    else if (data.startsWith("\xFF\xD8"))
        type = "image/jpeg";
    else if (data.startsWith("GIF8"))
        type = "image/gif";
    if (!type) {
        QImage image;
        if (!image.loadFromData(data))
            return {};
        QBuffer buffer(&shown);
        // Cleared so the PNG output replaces the copied input rather than being appended to it.
        shown.clear();
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        type = "image/png";
    }
    return std::string("data:") + type + ";base64," + shown.toBase64().toStdString();
}

// A row of titles over a row of values.
std::string grid(std::initializer_list<std::pair<std::string_view, std::string_view>> items,
                 bool numbers = false)
{
    std::string titles = "<tr>";
    std::string values = "<tr>";
    for (const auto &[title, value] : items) {
        titles += "<th>" + e(title) + "</th>";
        values += std::string(numbers ? "<td class=\"num\">" : "<td>") + e(value) + "</td>";
    }
    return "<table>" + titles + "</tr>" + values + "</tr></table>\n";
}

template <std::size_t N>
std::string lines(std::string_view title, const std::array<std::string, N> &rows)
{
    std::string html = "<h2>" + e(title) + "</h2>\n<div class=\"righe\">";
    for (const std::string &row : rows)
        html += "<div>" + e(row) + "</div>";
    return html + "</div>\n";
}

// Three outcomes: the picture inline, "not available" when it was named but is missing or
// unreadable, and "no image associated" when the card did not name that kind. cls picks the box
// size from the style.
std::string figure(const CardSheet &s, int kind, std::string_view caption, const char *cls)
{
    std::string html = std::string("<figure class=\"") + cls + "\"><figcaption>" + e(caption) +
                       "</figcaption><div class=\"quadro\">";
    const std::string uri = s.named[std::size_t(kind)] ? dataUri(s.images[std::size_t(kind)]) : "";
    if (!uri.empty())
        html += "<img src=\"" + uri + "\" alt=\"" + e(caption) + "\">";
    else if (s.named[std::size_t(kind)])
        html += "<span class=\"vuoto\">Immagine non disponibile nell'archivio</span>";
    else
        html += "<span class=\"vuoto\">Nessuna immagine associata</span>";
    return html + "</div></figure>\n";
}

std::string header(const CardSheet &s, std::string_view side)
{
    std::string subtitle = "Catasto terreni - " + std::string(side);
    if (s.layout == CardLayout::Pregeo)
        subtitle += " - formato PREGEO";
    return "<header><div><h1>MONOGRAFIA DEL PUNTO FIDUCIALE</h1><p>" + e(subtitle) +
           "</p></div><div class=\"codice\">" + e(s.pfCode()) + "</div></header>\n";
}

// The page count is always 2, since the card is always a front and a back sheet.
std::string footer(const CardSheet &s, int page)
{
    return "<footer><span>Scheda prodotta il " + e(s.producedAt) +
           " dal servizio online dei punti fiduciali</span><span>Foglio " + std::to_string(page) +
           " di 2</span></footer>\n";
}

std::string identity(const CardSheet &s)
{
    return grid({{"Provincia", s.provincia},
                 {"Comune", s.comune},
                 {"Codice", s.codice},
                 {"Sezione", s.sezione},
                 {"Foglio", s.foglio.substr(0, 3)},
                 {"Allegato", s.allegato},
                 {"PF", s.pf},
                 {"Particella", s.particella},
                 {"Attendibilità planim.", s.attendibilita}});
}

// The whole section is left out when the sheet has no coordinates. Values 0 to 7 fill three rows
// in a fixed order: Cassini-Soldner, Gauss-Boaga, then elevation.
std::string coordinates(const CardSheet &s)
{
    if (!s.hasCoordinates())
        return {};
    const auto &c = s.coordinates;
    return "<h2>Coordinate e quota</h2>\n" +
           grid({{"Cassini-Soldner X (Nord)", c[0]},
                 {"Cassini-Soldner Y (Est)", c[1]},
                 {"Origine", c[2]}},
                true) +
           grid({{"Gauss-Boaga Nord", c[3]}, {"Gauss-Boaga Est", c[4]}, {"Fuso", c[5]}}, true) +
           grid({{"Quota s.l.m. (m)", c[6]}, {"Attendibilità altimetrica", c[7]}}, true);
}

std::string front(const CardSheet &s)
{
    std::string html = "<section class=\"foglio\">\n" + header(s, "fronte");
    html += "<h2>Identificazione</h2>\n" + identity(s);
    if (s.layout == CardLayout::Pregeo)
        html += grid({{"Sportello catastale di", s.sportello}});
    html += lines("Riferimenti planimetrici", s.rifPlanim);
    html += lines("Riferimenti altimetrici", s.rifAltim);
    html += coordinates(s);
    html += "<h2>Immagini</h2>\n<div class=\"immagini\">\n";
    // The photograph spans both grid columns at 46mm; the map extract and detail sheet then share
    // one row at 40mm each.
    html += figure(s, kFotografia,
                   "Fotografia o schizzo prospettico per indicazione del punto di riferimento "
                   "altimetrico",
                   "largo");
    html += figure(s, kEstratto, "Estratto di mappa", "");
    html += figure(s, kMonografia, "Particolari (monografia di dettaglio)", "");
    html += "</div>\n" + lines("Annotazioni", s.annotazioni);
    return html + footer(s, 1) + "</section>\n";
}

std::string technician(const CardSheet &s)
{
    std::string html = "<h2>Il tecnico</h2>\n";
    html += grid({{"Nome e cognome", s.tecnico}, {"Qualifica", s.qualifica}});
    html += grid({{"Iscritto all'albo della provincia di", s.provinciaTecnico},
                  {"Numero di iscrizione", s.albo}});
    html += "<p class=\"dichiarazione\">Il sottoscritto tecnico dichiara che i riferimenti, le "
            "immagini e le annotazioni della presente monografia corrispondono allo stato dei "
            "luoghi rilevato alla data del sopralluogo.</p>\n";
    html += "<div class=\"firme\"><div>Data del sopralluogo</div><div>Timbro e firma del "
            "tecnico</div></div>\n";
    return html;
}

std::string back(const CardSheet &s)
{
    std::string html = "<section class=\"foglio\">\n" + header(s, "retro");
    html += "<h2>Identificazione</h2>\n" + identity(s);
    // PREGEO puts the office and the 140mm auxiliary picture on the back. The standard layout
    // instead ends with a blank office block of three lines and two signatures.
    if (s.layout == CardLayout::Pregeo) {
        html += grid({{"Sportello catastale di", s.sportello}});
        html += "<h2>Informazione ausiliaria</h2>\n";
        html += figure(s, kInfoAusiliaria, "Informazione ausiliaria (informazioni aggiuntive)",
                       "ausiliaria");
    }
    html += technician(s);
    if (s.layout == CardLayout::Norma) {
        html += "<h2>Spazio riservato all'ufficio</h2>\n";
        html += "<div class=\"righe\"><div></div><div></div><div></div></div>\n";
        html +=
            "<div class=\"firme\"><div>Data di ricezione</div><div>Il funzionario</div></div>\n";
    }
    return html + footer(s, 2) + "</section>\n";
}

} // namespace

// The style and pictures are both inline, so the page shows complete without fetching anything
// more. The title is escaped because it carries the comune name.
std::string cardHtml(const CardSheet &s)
{
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"it\">\n<head>\n<meta charset=\"utf-8\">\n<title>";
    html += e("Monografia " + s.pfCode() + " - " + s.comune);
    html += "</title>\n<style>";
    html += kStyle;
    html += "</style>\n</head>\n<body>\n";
    html += front(s);
    html += back(s);
    html += "</body>\n</html>\n";
    return html;
}

} // namespace tafserver
