/*
 * Answers the two comune lookups. Each one parses the client's condition, a single
 * column='literal' in a restricted form, and runs a fixed prepared query on comuni. It writes the
 * matching rows into a packet with the page's fields. The literal reaches the database only as a
 * bound value. Any condition that does not parse is refused with a message and an empty packet of
 * the same fields.
 */
#include "pages/Lookups.h"

#include "common/Text.h"
#include "storage/Database.h"

namespace tafserver {
namespace {

// This caps the unescaped literal; a doubled quote counts as one character.
constexpr std::size_t kMaxLiteral = 100;
// The field names, types and widths of each answer's packet; rows fill these fields by name below.
const std::vector<FieldDef> kCodeFields = {{"CodiceFiscale", "string", 5},
                                           {"Regione", "string", 30}};
const std::vector<FieldDef> kNameFields = {{"NomeComune", "string", 60},
                                           {"Provincia", "string", 30}};

// Only spaces are skipped, not tabs.
void skipBlanks(std::string_view &text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    return upper(a) == upper(b);
}

// Runs the lookup named by the condition; yields (name, code, province, region) rows.
Statement &lookup(Database &db, const Condition &condition)
{
    // A name may match several comuni, which come back ordered by code. Either way, the value is
    // trimmed and upper-cased before it is bound.
    Statement &q = db.prepared(condition.column == Condition::NomeComune
                                   ? "SELECT nome, codice, provincia, regione FROM comuni "
                                     "WHERE nome = ?1 ORDER BY codice"
                                   : "SELECT nome, codice, provincia, regione FROM comuni "
                                     "WHERE codice = ?1");
    q.bind(1, upper(trimmed(condition.value)));
    // The statement belongs to db's prepared set, so the caller must finish stepping it before the
    // next lookup.
    return q;
}

} // namespace

std::optional<Condition> parseCondition(std::string_view text)
{
    // For example, " codicefiscale = 'H501' " gives CodiceFiscale with value "H501", and 'A''B'
    // gives the value A'B.
    skipBlanks(text);
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos)
        return std::nullopt;
    const std::string_view column = trimmed(text.substr(0, eq));
    Condition condition{Condition::NomeComune, {}};
    if (equalsNoCase(column, "NomeComune"))
        condition.column = Condition::NomeComune;
    else if (equalsNoCase(column, "CodiceFiscale"))
        condition.column = Condition::CodiceFiscale;
    else
        return std::nullopt;
    text.remove_prefix(eq + 1);
    skipBlanks(text);
    if (text.empty() || text.front() != '\'')
        return std::nullopt;
    text.remove_prefix(1);
    while (true) {
        if (text.empty())
            return std::nullopt; // unterminated literal
        const char c = text.front();
        text.remove_prefix(1);
        if (c != '\'') {
            condition.value += c;
        } else if (!text.empty() && text.front() == '\'') {
            condition.value += '\'';
            text.remove_prefix(1);
        } else {
            break;
        }
        // The length is checked after each character, so the 101st character refuses the condition
        // at once.
        if (condition.value.size() > kMaxLiteral)
            return std::nullopt;
    }
    skipBlanks(text);
    // Anything after the closing quote, such as a second condition, refuses the whole text.
    if (!text.empty())
        return std::nullopt; // something after the literal
    return condition;
}

// Either column is accepted; each matching row gives its code and region.
Answer codicePerNComune(const QueryRequest &request)
{
    const auto condition = parseCondition(request.get("condizione"));
    if (!condition)
        return refused(kCodeFields, "condizione non ammessa");
    PacketWriter packet(kCodeFields);
    Statement &q = lookup(request.db, *condition);
    while (q.step()) {
        packet.beginRow();
        packet.text("CodiceFiscale", q.text(1));
        packet.text("Regione", q.text(3));
        packet.endRow();
    }
    return packetAnswer(packet.finish());
}

// Like codicePerNComune, but each row gives the name and province.
Answer nComunePerCodice(const QueryRequest &request)
{
    const auto condition = parseCondition(request.get("condizione"));
    if (!condition)
        return refused(kNameFields, "condizione non ammessa");
    PacketWriter packet(kNameFields);
    Statement &q = lookup(request.db, *condition);
    while (q.step()) {
        packet.beginRow();
        packet.text("NomeComune", q.text(0));
        packet.text("Provincia", q.text(2));
        packet.endRow();
    }
    return packetAnswer(packet.finish());
}

} // namespace tafserver
