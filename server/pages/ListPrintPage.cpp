/*
 * Turns the client's posted list file into a printable A4 landscape HTML table. listPrintAnswer
 * checks the credentials and decodes the Base64 Windows-1252 upload to UTF-8. It parses that text
 * with parseListFile into views, looks up comune names for the heading and passes everything to
 * listPage. listPage returns empty when the page would pass its size limit or the client stops
 * waiting. Each refusal is itself a small page, so the answer is always HTML. The parsed list
 * points into the decoded text, which listPrintAnswer keeps alive until listPage returns.
 */
#include "pages/ListPrintPage.h"

#include "common/Html.h"
#include "common/Text.h"
#include "storage/Auth.h"
#include "storage/Database.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <unordered_set>

namespace tafserver {
namespace {

// One entry of the field-to-title table; titleOf searches it linearly by the upper-case name.
struct Column
{
    std::string_view field; // upper case
    std::string_view title;
};

// The client's grid titles; fields it does not know keep their name.
constexpr Column kTitles[] = {
    {"SEZIONE", "Sez"},
    {"FOGLIO", "Foglio"},
    {"PF", "PF"},
    {"PARTICELLA", "Particella"},
    {"XCASSINI", "X Cassini"},
    {"YCASSINI", "Y Cassini"},
    {"NORDGAUSS", "Nord Gauss"},
    {"ESTGAUSS", "Est Gauss"},
    {"QUOTA", "Quota"},
    {"IMMAGINI", "Immagini"},
    {"ATTENDIBILITA_P", "Att P"},
    {"ATTENDIBILITA_A", "Att A"},
    {"RIF_PLANIM", "Riferimenti planimetrici"},
    {"RIF_ALTIM", "Riferimenti altimetrici"},
    {"ANNOTAZIONI", "Annotazioni"},
    {"ORIGINE_CS", "Origine Cassini"},
    {"FUSO", "Fuso"},
    {"FG_ORIG", "FG Orig"},
    {"PF_ORIG", "PF Orig"},
    {"ULTIMA_VARIAZIONE", "Ultima variazione"},
    {"CAUSALE", "Causale"},
    {"XQYQ", "Distanza"},
};

// Values of these fields are right-aligned and written through threeDecimals, but only in rows
// that match the header and only when the value is not empty.
constexpr std::string_view kDecimalFields[] = {"XCASSINI", "YCASSINI", "NORDGAUSS",
                                               "ESTGAUSS", "QUOTA",    "XQYQ"};

// The thead rule repeats the header row on every printed page, and the tr rule keeps each row
// whole across a page break.
constexpr std::string_view kStyle =
    "@page { size: A4 landscape; margin: 10mm; }\n"
    "body { font-family: Arial, Helvetica, sans-serif; font-size: 8.5pt; color: #000; margin: 0; "
    "}\n"
    "h1 { font-size: 14pt; margin: 0 0 4pt; }\n"
    "p.dati { margin: 0 0 8pt; }\n"
    "table { border-collapse: collapse; width: 100%; }\n"
    "th, td { border: 1px solid #777; padding: 1pt 2pt; vertical-align: top; }\n"
    "th { background: #e6ecf4; text-align: left; }\n"
    "td.n { text-align: right; white-space: nowrap; }\n"
    "thead { display: table-header-group; }\n"
    "tr { page-break-inside: avoid; }\n"
    "@media screen { body { margin: 12px; } }\n";

// The search uses the upper-case name, but an unknown field is returned as written, so "Comune"
// stays "Comune".
std::string_view titleOf(std::string_view field, const std::string &upperField)
{
    for (const Column &c : kTitles)
        if (c.field == upperField)
            return c.title;
    return field;
}

bool isDecimalField(const std::string &upperField)
{
    return std::find(std::begin(kDecimalFields), std::end(kDecimalFields), upperField) !=
           std::end(kDecimalFields);
}

// False when the line would take the list past `cellsLeft`, which counts down.
bool splitValues(std::string_view line, std::vector<std::string_view> &values,
                 std::size_t &cellsLeft)
{
    // Every value, the last one included, costs one cell: "a##b##" gives "a", "b" and "" and uses
    // three cells. Because the test comes before the decrement, with 2 cells left the third value
    // fails.
    std::size_t start = 0;
    for (std::size_t at; (at = line.find("##", start)) != std::string_view::npos; start = at + 2) {
        if (cellsLeft-- == 0)
            return false;
        values.push_back(line.substr(start, at - start));
    }
    if (cellsLeft-- == 0)
        return false;
    values.push_back(line.substr(start));
    return true;
}

// Title and body are pasted in as given, so any user text in them must already be escaped.
std::string page(std::string_view title, const std::string &body)
{
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"it\">\n<head>\n<meta charset=\"utf-8\">\n<title>";
    html += title;
    html += "</title>\n<style>\n";
    html += kStyle;
    html += "</style>\n</head>\n<body>\n";
    html += body;
    html += "</body>\n</html>\n";
    return html;
}

std::string refusal(std::string_view message)
{
    std::string body = "<h1>Stampa non eseguita</h1>\n<p>";
    body += message;
    body += "</p>\n";
    return page("Stampa non eseguita", body);
}

// localtime_r fills a local struct instead of a shared static one; "dd/mm/yyyy" fits the 16-byte
// buffer.
std::string today()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%d/%m/%Y", &local);
    return text;
}

// The comuni of the list by name, in order of appearance; a code the archive does not know
// stands for itself. Codes are looked up once each, and only as many as a heading can show.
std::vector<std::string> comuniOf(Database &db, const ListFile &list)
{
    constexpr std::size_t kMaxComuni = 200;
    // When no field is COMUNE, column stays at the header's width. When several are, the last one
    // wins.
    std::size_t column = list.fields.size();
    for (std::size_t i = 0; i < list.fields.size(); ++i)
        if (upper(list.fields[i]) == "COMUNE")
            column = i;
    std::vector<std::string_view> codes;
    // seen holds views into the list's text, so repeated codes are dropped without copying. Once
    // 200 codes are gathered, no more are taken.
    std::unordered_set<std::string_view> seen;
    for (const auto &row : list.rows)
        if (column < row.size() && !row[column].empty() && codes.size() < kMaxComuni &&
            seen.insert(row[column]).second)
            codes.push_back(row[column]);
    std::vector<std::string> names;
    Statement &q = db.prepared("SELECT nome FROM comuni WHERE codice = ?1");
    for (const std::string_view code : codes) {
        q.reset().bind(1, code);
        // A known code is shown as "name (code)"; an unknown one appears bare.
        names.push_back(q.step() ? std::string(q.text(0)) + " (" + std::string(code) + ")"
                                 : std::string(code));
    }
    return names;
}

} // namespace

// Example "12.3456": whole "12", fraction "3456". The fourth decimal is 6, so it rounds up:
// "12345" becomes "12346", giving "12.346". "9.9995" carries through every 9 to "10.000".
// "-0.0004" gives "0.000" with no minus sign.
std::string threeDecimals(std::string_view value)
{
    std::string_view digits = value;
    const bool negative = !digits.empty() && digits.front() == '-';
    if (negative)
        digits.remove_prefix(1);
    const std::size_t point = digits.find('.');
    std::string whole(digits.substr(0, point));
    std::string fraction(point == std::string_view::npos ? std::string_view()
                                                         : digits.substr(point + 1));
    const auto allDigits = [](const std::string &s) {
        return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
    };
    // Text like "", "-", ".5", "1.", "+1", "1e3" or "1,5" is returned unchanged.
    if (whole.empty() || !allDigits(whole) || !allDigits(fraction) ||
        (point != std::string_view::npos && fraction.empty()))
        return std::string(value);
    const bool roundUp = fraction.size() > 3 && fraction[3] >= '5';
    fraction.resize(3, '0');
    std::string number = whole + fraction;
    // The carry runs from the last digit leftwards; past the first digit a leading 1 is added.
    for (std::size_t i = number.size(); roundUp && i-- > 0;) {
        if (number[i] != '9') {
            ++number[i];
            break;
        }
        number[i] = '0';
        if (i == 0)
            number.insert(number.begin(), '1');
    }
    // Leading zeros go, but four digits always remain, so at least one digit stands before the
    // point: "007.5" becomes "7500", which prints "7.500".
    std::size_t lead = 0;
    while (lead + 4 < number.size() && number[lead] == '0')
        ++lead;
    number.erase(0, lead);
    // A result that rounds to all zeros drops the minus sign, so it never prints "-0.000".
    const bool zero = number.find_first_not_of('0') == std::string::npos;
    return (negative && !zero ? "-" : "") + number.substr(0, number.size() - 3) + "." +
           number.substr(number.size() - 3);
}

ListFile parseListFile(std::string_view utf8, std::size_t maxCells)
{
    ListFile list;
    std::size_t cellsLeft = maxCells;
    bool header = true;
    std::size_t start = 0;
    // Lines end at CR, LF or CRLF, and empty lines are skipped. The first non-empty line becomes
    // the header, and its values count against maxCells too.
    while (start < utf8.size()) {
        std::size_t end = utf8.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = utf8.size();
        const std::string_view line = utf8.substr(start, end - start);
        // When the last line has no terminator, start passes the end by one and the loop stops.
        start = end + (utf8.substr(end, 2) == "\r\n" ? 2 : 1);
        if (line.empty())
            continue;
        // The row is added before splitting, so when the cells run out, the last row keeps only
        // the values read so far.
        std::vector<std::string_view> &values = header ? list.fields : list.rows.emplace_back();
        header = false;
        if (!splitValues(line, values, cellsLeft)) {
            list.tooLarge = true;
            break;
        }
    }
    return list;
}

std::string listPage(const ListFile &list, const std::vector<std::string> &comuni,
                     const std::string &date, std::size_t maxSize, const StillWanted &stillWanted)
{
    // The table is as wide as the longest line. upperFields is padded with empty names, so every
    // column index is in range.
    std::size_t columns = list.fields.size();
    for (const auto &row : list.rows)
        columns = std::max(columns, row.size());
    std::vector<std::string> upperFields;
    for (const std::string_view field : list.fields)
        upperFields.push_back(upper(field));
    upperFields.resize(columns);

    // A row that split differently from the header (a value held "##" or a line break) is
    // shown cell by cell, nothing hidden, so that no text goes out of sight.
    const auto wellFormed = [&](const std::vector<std::string_view> &row) {
        return row.size() == list.fields.size();
    };
    // The distance only after a zone search, when the rows carry it; the province never.
    const auto xqyq = std::size_t(std::find(upperFields.begin(), upperFields.end(), "XQYQ") -
                                  upperFields.begin());
    const bool zone = std::any_of(list.rows.begin(), list.rows.end(), [&](const auto &row) {
        return wellFormed(row) && xqyq < row.size() && !row[xqyq].empty();
    });
    std::vector<std::size_t> shown;
    // These are the columns of rows that match the header. Columns past the header appear with
    // empty titles, so they are always included.
    for (std::size_t i = 0; i < columns; ++i)
        if (upperFields[i] != "PROVINCIA" && (upperFields[i] != "XQYQ" || zone))
            shown.push_back(i);

    std::string body = "<h1>Elenco dei punti fiduciali</h1>\n<p class=\"dati\">";
    body += comuni.size() > 1 ? "Comuni: " : "Comune: ";
    for (std::size_t i = 0; i < comuni.size(); ++i)
        body += (i ? ", <b>" : "<b>") + htmlEscape(comuni[i]) + "</b>";
    body += " &middot; Data: " + htmlEscape(date);
    body += " &middot; Numero di punti: " + std::to_string(list.rows.size());
    if (zone)
        body += " &middot; Zona circolare (distanze dal centro in metri)";
    body += "</p>\n<table>\n<thead><tr>";
    for (std::size_t i : shown) {
        body += "<th>";
        if (i < list.fields.size())
            body += htmlEscape(titleOf(list.fields[i], upperFields[i]));
        body += "</th>";
    }
    body += "</tr></thead>\n<tbody>\n";
    std::vector<std::size_t> everyCell;
    std::size_t rowsDone = 0;
    for (const auto &row : list.rows) {
        // The size is checked before each row, and again after the last one. stillWanted is called
        // only on every 1024th row, and the count grows only when it is set.
        if (body.size() > maxSize || (stillWanted && ++rowsDone % 1024 == 0 && !stillWanted()))
            return {};
        body += "<tr>";
        // everyCell is reused across rows and refilled with 0 to n-1 for the current row.
        everyCell.resize(row.size());
        for (std::size_t i = 0; i < row.size(); ++i)
            everyCell[i] = i;
        const bool aligned = wellFormed(row);
        for (std::size_t i : aligned ? shown : everyCell) {
            // Columns past the header exist only for the rows that split further: a row that
            // matches the header ends with it, so one long row cannot widen every other.
            if (i >= row.size())
                break;
            const std::string_view value = row[i];
            // Rows that split differently may have shifted columns, so they get no number
            // formatting.
            const bool decimal = aligned && isDecimalField(upperFields[i]) && !value.empty();
            body += decimal ? "<td class=\"n\">" + htmlEscape(threeDecimals(value))
                            : "<td>" + htmlEscape(value);
            body += "</td>";
        }
        body += "</tr>\n";
    }
    body += "</tbody>\n</table>\n";
    if (body.size() > maxSize)
        return {};
    return page("Elenco dei punti fiduciali", body);
}

std::string listPrintAnswer(Database &db, const FormFields &form, const std::string &address,
                            const StillWanted &stillWanted)
{
    const auto field = [&](const char *name) {
        const auto it = form.find(name);
        return it == form.end() ? std::string() : it->second;
    };
    const std::string user = windows1252ToUtf8(trimmed(field("user")));
    const std::string password = windows1252ToUtf8(field("pwd"));
    if (checkCredentials(db, user, password, address) != Credentials::Ok)
        return refusal("Utente o password non validi: l'elenco non è stato stampato.");
    // A missing field, bad Base64 or an empty decoded file all get the same refusal.
    const auto bytes = base64Decode(field("stampa_taf"));
    if (!bytes || bytes->empty())
        return refusal("Il file dell'elenco non è arrivato o non è leggibile.");
    const std::string text = windows1252ToUtf8(*bytes);
    // The list's views point into text, which lives until this function returns.
    const ListFile list = parseListFile(text);
    if (list.fields.empty())
        return refusal("Il file dell'elenco è vuoto.");
    const auto tooLarge = [] {
        return refusal("L'elenco è troppo grande per essere stampato: stamparne una parte alla "
                       "volta.");
    };
    if (list.tooLarge)
        return tooLarge();
    std::string html = listPage(list, comuniOf(db, list), today(), kMaxListPage, stillWanted);
    // Any empty page from listPage is answered with the too-large message.
    return html.empty() ? tooLarge() : html;
}

} // namespace tafserver
