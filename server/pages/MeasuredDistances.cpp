/*
 * Answers Distanze_Misurate queries with a packet of measured distances between PF, either every
 * pair of a comune or only the pairs that touch one PF. distanzeMisurate checks the request and
 * the comune code. With foglio and pf it builds the packet each time through pfPacket; without
 * them it uses comunePacket, whose result is cached under the comune key and the data generation.
 * Both builders put a row source into kSelect and run the query once per section found by
 * sectionsOf. addRows streams every section's rows into the same PacketWriter.
 */
#include "pages/MeasuredDistances.h"

#include "storage/AnswerCache.h"
#include "storage/Database.h"

#include <string>
#include <vector>

namespace tafserver {
namespace {

const std::vector<FieldDef> &distanceFields()
{
    // Built once, on the first call, and shared by every packet and refusal. The string fields
    // carry their width.
    static const std::vector<FieldDef> fields = {
        {"Comune", "string", 5},
        {"Foglio1", "string", 4},
        {"PF1", "string", 2},
        {"Foglio2", "string", 4},
        {"PF2", "string", 2},
        {"Distanza", "r8"},
        {"SQM", "r8"},
        {"Protocollo", "string", 20},
        {"Data_Rilievo", "string", 10},
    };
    return fields;
}

// The PF as the TAF answers write them ("5" or "05"); two digits for a PF the archive lacks.
constexpr std::string_view kSelect = R"sql(
SELECT d.codice || d.sezione, d.foglio1,
       coalesce(t1.pf, CASE WHEN d.pf1 < 10 THEN '0' ELSE '' END || d.pf1), d.foglio2,
       coalesce(t2.pf, CASE WHEN d.pf2 < 10 THEN '0' ELSE '' END || d.pf2),
       d.distanza, d.sqm, d.protocollo, d.data_rilievo
FROM %s d
LEFT JOIN taf t1 ON t1.codice = d.codice AND t1.sezione = d.sezione AND t1.foglio = d.foglio1
                AND t1.pf_num = d.pf1
LEFT JOIN taf t2 ON t2.codice = d.codice AND t2.sezione = d.sezione AND t2.foglio = d.foglio2
                AND t2.pf_num = d.pf2
ORDER BY d.foglio1, d.pf1, d.foglio2, d.pf2
)sql";

// ?1 and ?2 are bound to the comune base and one section, so each run covers a single section.
constexpr std::string_view kOfSection =
    "(SELECT * FROM distanze_misurate WHERE codice = ?1 AND sezione = ?2)";
// Each end through its own index: without statistics the planner would take the key's
// (codice, sezione) prefix for the second end, a scan of the comune's pairs.
constexpr std::string_view kOfPf =
    "(SELECT * FROM distanze_misurate WHERE codice = ?1 AND sezione = ?2 AND foglio1 = ?3 AND "
    "pf1 = ?4 UNION ALL SELECT * FROM distanze_misurate INDEXED BY distanze_misurate_pf2 WHERE "
    "codice = ?1 AND sezione = ?2 AND foglio2 = ?3 AND pf2 = ?4)";

std::string selectFrom(std::string_view source)
{
    std::string sql(kSelect);
    // kSelect holds exactly one "%s", and the source replaces it as plain text. Values reach the
    // query only through the ?1 to ?4 placeholders, which are bound later.
    sql.replace(sql.find("%s"), 2, source);
    return sql;
}

// The sections that have pairs: the one asked for, or every one of a code given without it
// (as the TAF selections read "H501"), each found by a seek on the key.
std::vector<std::string> sectionsOf(Database &db, const ComuneCode &comune)
{
    if (!comune.section.empty())
        return {comune.section};
    std::vector<std::string> sections;
    // Walks the sections in order, each one being the smallest above the last found. For sections
    // '', 'A' and 'B': after '' it finds 'A', after 'A' it finds 'B', and after 'B' it gets NULL
    // and stops.
    Statement &next = db.prepared("SELECT min(sezione) FROM distanze_misurate WHERE codice = ?1 "
                                  "AND sezione > ?2");
    // The blank section needs its own check, because the walk starts from '' and "sezione > ''"
    // would skip it.
    Statement &blank =
        db.prepared("SELECT 1 FROM distanze_misurate WHERE codice = ?1 AND sezione = '' LIMIT 1");
    blank.bind(1, comune.base);
    if (blank.step())
        sections.emplace_back();
    blank.reset();
    std::string after;
    while (true) {
        next.bind(1, comune.base).bind(2, after);
        // min() over no rows still returns one row, holding NULL, so the NULL is what ends the
        // loop.
        const bool found = next.step() && !next.isNull(0);
        after = found ? std::string(next.text(0)) : std::string();
        next.reset();
        if (!found)
            return sections;
        sections.push_back(after);
    }
}

// "2019-03-15" as the TAF answers write dates: "15/03/2019".
std::string displayedDate(std::string_view iso)
{
    // Any value that is not exactly ten characters is passed through as it is, so an empty date
    // stays empty.
    if (iso.size() != 10)
        return std::string(iso);
    return std::string(iso.substr(8, 2)) + "/" + std::string(iso.substr(5, 2)) + "/" +
           std::string(iso.substr(0, 4));
}

void addRows(PacketWriter &packet, Statement &q)
{
    while (q.step()) {
        packet.beginRow();
        packet.text("Comune", q.text(0));
        packet.text("Foglio1", q.text(1));
        packet.text("PF1", q.text(2));
        packet.text("Foglio2", q.text(3));
        packet.text("PF2", q.text(4));
        packet.number("Distanza", q.real(5));
        // A NULL SQM leaves the field out of that row instead of writing a zero.
        if (!q.isNull(6))
            packet.number("SQM", q.real(6));
        packet.text("Protocollo", q.text(7));
        packet.text("Data_Rilievo", displayedDate(q.text(8)));
        packet.endRow();
    }
}

std::string comunePacket(Database &db, const ComuneCode &comune)
{
    PacketWriter packet(distanceFields());
    const std::string sql = selectFrom(kOfSection);
    for (const std::string &section : sectionsOf(db, comune))
        addRows(packet, db.prepared(sql).bind(1, comune.base).bind(2, section));
    return packet.finish();
}

std::string pfPacket(Database &db, const ComuneCode &comune, const std::string &sheet, int pf)
{
    PacketWriter packet(distanceFields());
    const std::string sql = selectFrom(kOfPf);
    for (const std::string &section : sectionsOf(db, comune))
        addRows(packet,
                db.prepared(sql).bind(1, comune.base).bind(2, section).bind(3, sheet).bind(4, pf));
    return packet.finish();
}

} // namespace

Answer distanzeMisurate(const QueryRequest &request)
{
    if (auto no = refusal(request, distanceFields()))
        return *no;
    const auto comune = parseComune(request.get("comune"));
    if (!comune)
        return refused(distanceFields(), "codice comune non valido");
    const std::string &sheetText = request.get("foglio");
    const std::string &pfText = request.get("pf");
    // Naming either foglio or pf switches to the PF selection, and then both must parse: one alone
    // is refused.
    if (!sheetText.empty() || !pfText.empty()) {
        const auto sheet = parseSheet(sheetText);
        const auto pf = parsePf(pfText);
        if (!sheet || !pf)
            return refused(distanceFields(), "foglio e PF non validi: vanno indicati entrambi");
        return packetAnswer(pfPacket(request.db, *comune, *sheet, *pf));
    }
    // The key holds base and section, so "H501" without a section and each of its sections are
    // cached apart. An entry is used only if find returns it with plain set for the current
    // generation.
    const std::string key = "Distanze_Misurate|" + comune->base + comune->section;
    const long long generation = dataGeneration(request.db);
    if (const CachedAnswer cached = answerCache().find(key, generation); cached.plain)
        return packetAnswer(cached);
    return packetAnswer(answerCache().insert(key, generation, comunePacket(request.db, *comune)));
}

} // namespace tafserver
