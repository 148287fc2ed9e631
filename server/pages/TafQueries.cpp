/*
 * Answers the TAF queries. Each handler runs the shared refusal checks, parses its parameters and
 * fills a packet whose columns follow tafFields, or a single field for the sheet, PF and
 * reliability lists. TafPacket turns statement rows into packet rows and adds to each the comune's
 * province and its sezione's origin, read once per comune per answer. Whole-comune answers are
 * cached by code and data generation; every other answer is rebuilt each time. Parameters that
 * fail to parse give an empty packet, except the whole-comune code and mismatched lists, which are
 * refused.
 */
#include "pages/TafQueries.h"

#include "storage/AnswerCache.h"
#include "storage/Database.h"

#include <map>
#include <set>
#include <vector>

namespace tafserver {
namespace {

// The TAF record as the client reads it; XqYq is the client's own and stays null.
const std::vector<FieldDef> &tafFields()
{
    // This order is the packet's column order. addRows walks it and takes the next statement
    // column for every field except Origine_CS, Provincia and XqYq, so kSelect must list the
    // remaining fields in exactly this order.
    static const std::vector<FieldDef> fields = {
        {"Comune", "string", 5},
        {"Sezione", "string", 1},
        {"Foglio", "string", 4},
        {"PF", "string", 2},
        {"Particella", "string", 11},
        {"XCassini", "r8"},
        {"YCassini", "r8"},
        {"NordGauss", "r8"},
        {"EstGauss", "r8"},
        {"Quota", "r8"},
        {"Immagini", "string", 2},
        {"Attendibilita_P", "string", 2},
        {"Attendibilita_A", "string", 2},
        {"Rif_Planim", "string", 70},
        {"Rif_Altim", "string", 70},
        {"Annotazioni", "string", 255},
        {"Origine_CS", "string", 50},
        {"Fuso", "string", 5},
        {"FG_ORIG", "string", 4},
        {"PF_ORIG", "string", 2},
        {"ULTIMA_VARIAZIONE", "string", 10},
        {"CAUSALE", "string", 15},
        {"XqYq", "r8"},
        {"Provincia", "string", 30},
    };
    return fields;
}

const std::vector<FieldDef> kFoglioFields = {{"Foglio", "string", 4}};
const std::vector<FieldDef> kPfFields = {{"PF", "string", 2}};
const std::vector<FieldDef> kReliabilityFields = {{"Attendibilita_P", "string", 2}};

// A selection's rows, of one comune (?1). The province and origins they share are read apart
// (below): joined per row, PostgreSQL's reused plan hashed and sorted every comune's rows, which
// doubled the database's part of a cold whole comune.
constexpr std::string_view kSelect = R"sql(
SELECT t.codice || t.sezione, t.sezione, t.foglio, t.pf, t.particella, t.xcassini, t.ycassini,
       t.nord, t.est, t.quota, t.immagini, t.att_p, t.att_a, t.rif_planim, t.rif_altim,
       t.annotazioni, t.fuso, t.fg_orig, t.pf_orig, t.ultima_var, t.causale
FROM taf t
)sql";

constexpr std::string_view kOrder = " ORDER BY t.codice, t.sezione, t.foglio, t.pf_num";
// Every selection binds ?1 to the four-character base and ?2 to the section. When ?2 is '', every
// sezione of the comune is selected.
constexpr std::string_view kByComune = "t.codice = ?1 AND (?2 = '' OR t.sezione = ?2)";
// Longer lists are refused whole, which bounds the number of selections one request runs.
constexpr std::size_t kMaxListItems = 2000;

// What the rows of one comune share: its province, and the origin of each of its sezioni
// (by comune code and sezione, as "M320A"). Missing ones stay empty, as an outer join left them.
struct ComuneFacts
{
    std::string province;
    std::map<std::string, std::string, std::less<>> origins;
};

ComuneFacts readComuneFacts(Database &db, const std::string &base)
{
    ComuneFacts facts;
    Statement &province = db.prepared("SELECT provincia FROM comuni WHERE codice = ?1");
    // A comune missing from comuni leaves the province empty.
    if (province.bind(1, base).step())
        facts.province = province.text(0);
    province.reset();
    Statement &origins =
        db.prepared("SELECT codice, origine FROM origini WHERE codice BETWEEN ?1 AND ?1 || '~'");
    origins.bind(1, base);
    while (origins.step())
        facts.origins.emplace(origins.text(0), origins.text(1));
    origins.reset();
    return facts;
}

class TafPacket
{
public:
    TafPacket() : m_writer(tafFields()) {}

    // Appends every row the statement yields, a selection of the comune `base`; its columns
    // follow the fields, less those of the comune's facts and XqYq.
    void addRows(Database &db, const std::string &base, Statement &q)
    {
        const ComuneFacts &facts = factsOf(db, base);
        const std::vector<FieldDef> &fields = tafFields();
        while (q.step()) {
            m_writer.beginRow();
            int column = 0;
            for (const FieldDef &field : fields) {
                if (field.name == "XqYq")
                    continue; // the client's own, null here
                if (field.name == "Origine_CS") {
                    // Column 0 is codice || sezione, the same form as the origins' keys, so each
                    // row finds its own sezione's origin. When none is found, the field is left
                    // unwritten.
                    const auto origin = facts.origins.find(q.text(0));
                    if (origin != facts.origins.end())
                        m_writer.text(field.name, origin->second);
                } else if (field.name == "Provincia") {
                    m_writer.text(field.name, facts.province);
                } else if (field.type == "r8") {
                    // A null coordinate or height is left out of the row but still uses up its
                    // column.
                    if (!q.isNull(column))
                        m_writer.number(field.name, q.real(column));
                    ++column;
                } else if (field.name == "Immagini") {
                    // The images count becomes "SI" when it is positive, else "NO".
                    m_writer.text(field.name, q.integer(column++) > 0 ? "SI" : "NO");
                } else {
                    m_writer.text(field.name, q.text(column++));
                }
            }
            m_writer.endRow();
        }
    }

    Answer answer()
    {
        Answer a;
        a.body = m_writer.finish();
        return a;
    }

private:
    // Lists name the same comune many times: its facts are read once per answer.
    const ComuneFacts &factsOf(Database &db, const std::string &base)
    {
        auto it = m_facts.find(base);
        // Keyed by the four-character base, so every sezione of a comune shares one read.
        if (it == m_facts.end())
            it = m_facts.emplace(base, readComuneFacts(db, base)).first;
        return it->second;
    }

    PacketWriter m_writer;
    // Lives as long as the packet, so each answer reads the facts afresh.
    std::map<std::string, ComuneFacts> m_facts;
};

Answer refusedTaf(std::string reason)
{
    return refused(tafFields(), std::move(reason));
}

Statement &selection(Database &db, std::string_view where)
{
    // kSelect ends in a newline, so the text reads "...FROM taf t\nWHERE ...". The caller binds
    // the placeholders its where clause uses.
    std::string sql(kSelect);
    sql += "WHERE ";
    sql += where;
    sql += kOrder;
    return db.prepared(sql);
}

std::vector<std::string> splitList(const std::string &text)
{
    std::vector<std::string> items;
    if (text.empty())
        return items;
    std::size_t start = 0;
    while (true) {
        // Every ';' ends an item: "a;;b" gives three items with an empty middle one, and a
        // trailing ';' adds a final empty item. Empty text gives no items rather than one empty
        // item.
        const std::size_t end = text.find(';', start);
        items.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            return items;
        start = end + 1;
    }
}

} // namespace

Answer tafPerNComune(const QueryRequest &request)
{
    if (auto no = refusal(request, tafFields()))
        return *no;
    const auto comune = parseComune(request.get("comune"));
    if (!comune)
        return refusedTaf("codice comune non valido");
    // The heaviest answer and the most asked for: built once per state of the archive.
    const std::string key = "Taf_Per_NComune|" + comune->base + comune->section;
    const long long generation = dataGeneration(request.db);
    // The lookup uses the current data generation; when nothing is found under it, the answer is
    // rebuilt and stored with that generation.
    if (const CachedAnswer cached = answerCache().find(key, generation); cached.plain)
        return packetAnswer(cached);
    TafPacket packet;
    packet.addRows(request.db, comune->base,
                   selection(request.db, kByComune).bind(1, comune->base).bind(2, comune->section));
    // Only the body is stored. The answer returned is the cached entry, so this first request
    // shares the body just as later ones do.
    return packetAnswer(answerCache().insert(key, generation, packet.answer().body));
}

Answer tafPerPfFoglio(const QueryRequest &request)
{
    if (auto no = refusal(request, tafFields()))
        return *no;
    const auto comune = parseComune(request.get("comune"));
    const auto sheet = parseSheet(request.get("foglio"));
    const auto pf = parsePf(request.get("pf"));
    TafPacket packet;
    // Any parameter that fails to parse leaves the packet empty instead of refusing.
    if (comune && sheet && pf) {
        Statement &q =
            selection(request.db, std::string(kByComune) + " AND t.foglio = ?3 AND t.pf_num = ?4");
        packet.addRows(
            request.db, comune->base,
            q.bind(1, comune->base).bind(2, comune->section).bind(3, *sheet).bind(4, *pf));
    }
    return packet.answer();
}

Answer tafPerIntervalloFogli(const QueryRequest &request)
{
    if (auto no = refusal(request, tafFields()))
        return *no;
    const auto comune = parseComune(request.get("comune"));
    auto from = parseSheet(request.get("dafoglio"));
    auto to = parseSheet(request.get("afoglio"));
    TafPacket packet;
    if (comune && from && to) {
        // Whole sheets, every allegato included; the ends in either order.
        if (from->substr(0, 3) > to->substr(0, 3))
            std::swap(from, to);
        Statement &q = selection(request.db, std::string(kByComune) +
                                                 " AND substr(t.foglio, 1, 3) BETWEEN ?3 AND ?4");
        packet.addRows(request.db, comune->base,
                       q.bind(1, comune->base)
                           .bind(2, comune->section)
                           .bind(3, from->substr(0, 3))
                           .bind(4, to->substr(0, 3)));
    }
    return packet.answer();
}

Answer tafPerIntAttendibilita(const QueryRequest &request)
{
    if (auto no = refusal(request, tafFields()))
        return *no;
    const auto comune = parseComune(request.get("comune"));
    auto low = parseSmallNumber(request.get("davalore"));
    auto high = parseSmallNumber(request.get("avalore"));
    TafPacket packet;
    if (comune && low && high) {
        // The ends may come in either order: 30 and 10 become 10..30.
        if (*low > *high)
            std::swap(low, high);
        Statement &q =
            selection(request.db, std::string(kByComune) + " AND t.att_p_num BETWEEN ?3 AND ?4");
        packet.addRows(
            request.db, comune->base,
            q.bind(1, comune->base).bind(2, comune->section).bind(3, *low).bind(4, *high));
    }
    return packet.answer();
}

Answer tafPerFogliCComuni(const QueryRequest &request)
{
    if (auto no = refusal(request, tafFields()))
        return *no;
    const auto sheets = splitList(request.get("lfogli"));
    const auto codes = splitList(request.get("lcomuni"));
    // The lists must pair item by item. Two empty lists pass and give an empty packet.
    if (sheets.size() != codes.size() || sheets.size() > kMaxListItems)
        return refusedTaf("liste lfogli e lcomuni non corrispondenti");
    TafPacket packet;
    std::set<std::pair<std::string, std::string>> seen;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const auto comune = parseComune(codes[i]);
        const auto sheet = parseSheet(sheets[i]);
        // Unparsable pairs are skipped. A pair already seen, with the same code text as sent and
        // the same sheet, is not read again.
        if (!comune || !sheet || !seen.emplace(codes[i], *sheet).second)
            continue;
        Statement &q = selection(request.db, std::string(kByComune) + " AND t.foglio = ?3");
        packet.addRows(request.db, comune->base,
                       q.bind(1, comune->base).bind(2, comune->section).bind(3, *sheet));
    }
    return packet.answer();
}

Answer tafPerPfFogliCComuni(const QueryRequest &request)
{
    if (auto no = refusal(request, tafFields()))
        return *no;
    const auto pfs = splitList(request.get("lpf"));
    const auto sheets = splitList(request.get("lfogli"));
    const auto codes = splitList(request.get("lcomuni"));
    if (pfs.size() != sheets.size() || sheets.size() != codes.size() ||
        sheets.size() > kMaxListItems)
        return refusedTaf("liste lpf, lfogli e lcomuni non corrispondenti");
    TafPacket packet;
    std::set<std::tuple<std::string, std::string, int>> seen;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const auto comune = parseComune(codes[i]);
        const auto sheet = parseSheet(sheets[i]);
        const auto pf = parsePf(pfs[i]);
        // The same skipping as for the sheet lists, with the PF number added to the key.
        if (!comune || !sheet || !pf || !seen.emplace(codes[i], *sheet, *pf).second)
            continue;
        Statement &q =
            selection(request.db, std::string(kByComune) + " AND t.foglio = ?3 AND t.pf_num = ?4");
        packet.addRows(
            request.db, comune->base,
            q.bind(1, comune->base).bind(2, comune->section).bind(3, *sheet).bind(4, *pf));
    }
    return packet.answer();
}

Answer fogliPerNComune(const QueryRequest &request)
{
    if (auto no = refusal(request, kFoglioFields))
        return *no;
    PacketWriter packet(kFoglioFields);
    if (const auto comune = parseComune(request.get("comune"))) {
        Statement &q = request.db.prepared(
            "SELECT DISTINCT foglio FROM taf WHERE codice = ?1 AND (?2 = '' OR sezione = ?2) "
            "ORDER BY foglio");
        q.bind(1, comune->base).bind(2, comune->section);
        while (q.step()) {
            packet.beginRow();
            packet.text("Foglio", q.text(0));
            packet.endRow();
        }
    }
    return packetAnswer(packet.finish());
}

Answer pfPerNComuneEFoglio(const QueryRequest &request)
{
    if (auto no = refusal(request, kPfFields))
        return *no;
    PacketWriter packet(kPfFields);
    const auto comune = parseComune(request.get("comune"));
    const auto sheet = parseSheet(request.get("foglio"));
    if (comune && sheet) {
        Statement &q = request.db.prepared(
            "SELECT min(pf) FROM taf WHERE codice = ?1 AND (?2 = '' OR sezione = ?2) "
            "AND foglio = ?3 GROUP BY pf_num ORDER BY pf_num");
        q.bind(1, comune->base).bind(2, comune->section).bind(3, *sheet);
        while (q.step()) {
            packet.beginRow();
            packet.text("PF", q.text(0));
            packet.endRow();
        }
    }
    return packetAnswer(packet.finish());
}

Answer attendibilitaPerNComune(const QueryRequest &request)
{
    if (auto no = refusal(request, kReliabilityFields))
        return *no;
    PacketWriter packet(kReliabilityFields);
    if (const auto comune = parseComune(request.get("comune"))) {
        Statement &q = request.db.prepared(
            "SELECT DISTINCT att_p_num FROM taf WHERE codice = ?1 AND (?2 = '' OR sezione = ?2) "
            "AND att_p_num IS NOT NULL ORDER BY att_p_num");
        q.bind(1, comune->base).bind(2, comune->section);
        while (q.step()) {
            packet.beginRow();
            // The number is sent as text: 7 becomes "7".
            packet.text("Attendibilita_P", std::to_string(q.integer(0)));
            packet.endRow();
        }
    }
    return packetAnswer(packet.finish());
}

} // namespace tafserver
