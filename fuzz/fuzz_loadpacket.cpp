// libFuzzer target for ResultTable::LoadPacket (see README.md here). Beyond "no crash", it
// checks that a loaded table survives PacketText unchanged, and that where pugixml's full
// DOM reads the same packet, every cell agrees with it.

#include "core/service/Error.h"
#include "core/service/NumberText.h"
#include "core/service/PacketData.h"
#include "core/service/PacketEncoding.h"
#include "core/service/ResultTable.h"

#include <pugixml.hpp>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

// Prints the failed property and aborts, so libFuzzer keeps the input as a crash with that message
// on stderr.
void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

// Flattens the table row by row, field by field, marking a null cell with "<null>" so that the
// cell lists of two tables can be compared in one step.
QStringList cells(const tavix::ResultTable &table)
{
    QStringList out;
    for (int r = 0; r < table.rowCount(); ++r)
        for (int f = 0; f < table.fieldCount(); ++f)
            out << (table.isNullAt(r, f) ? QStringLiteral("<null>") : table.textAt(r, f));
    return out;
}

// Writes the table out, loads the text into a fresh table, and requires the same cells and the
// same bytes when written again. A single write must therefore already be a fixed point of load
// and write.
void checkRoundTrip(const tavix::ResultTable &table)
{
    const QByteArray written = table.PacketText();
    tavix::ResultTable reloaded;
    try {
        // Any Error here means the table wrote text it cannot read back; its message is printed
        // before the abort.
        reloaded.LoadPacket(written);
    } catch (const tavix::Error &e) {
        std::fprintf(stderr, "%s\n", e.what());
        check(false, "PacketText reads back");
    }
    check(cells(reloaded) == cells(table), "round trip keeps every cell");
    check(reloaded.PacketText() == written, "PacketText is stable");
}

// pugixml's attribute(name) finds the first attribute of that name, so the cells of a row that
// repeats a name are not compared.
bool hasDuplicateAttributes(const pugi::xml_node &row)
{
    std::set<std::string> names;
    for (const pugi::xml_attribute &a : row.attributes())
        if (!names.insert(a.name()).second)
            return true;
    return false;
}

// The fields' names as the packet spells them: rows name their fields by these bytes, which a
// name that is not UTF-8 no longer shows once read as text.
std::vector<std::string> declaredNames(const pugi::xml_document &doc)
{
    std::vector<std::string> names;
    for (const pugi::xml_node &field :
         doc.child("DATAPACKET").child("METADATA").child("FIELDS").children("FIELD"))
        names.emplace_back(field.attribute("attrname").value());
    return names;
}

// Compares the table with pugixml's reading of the same bytes, when pugixml reads them.
void checkAgainstPugixml(const QByteArray &packet, const tavix::ResultTable &table)
{
    // pugixml is told the bytes are UTF-8, so the packet is first converted the way the table
    // reads it; a packet pugixml refuses is not compared at all.
    QByteArray utf8 = tavix::packetAsUtf8(packet);
    pugi::xml_document doc;
    if (!doc.load_buffer(utf8.constData(), std::size_t(utf8.size()), pugi::parse_default,
                         pugi::encoding_utf8))
        return;
    const std::vector<std::string> names = declaredNames(doc);
    // Field i is matched by index with the i-th FIELD, so a different count makes the comparison
    // meaningless.
    if (names.size() != std::size_t(table.fieldCount()))
        return;
    const pugi::xml_node rowData = doc.child("DATAPACKET").child("ROWDATA");
    int row = 0;
    // Only element children count as rows, so text or comments between rows do not advance the row
    // index.
    for (const pugi::xml_node &element : rowData.children()) {
        if (element.type() != pugi::node_element)
            continue;
        // Checked before any cell is read, so the index passed to the table stays in range.
        check(row < table.rowCount(), "as many rows as pugixml");
        if (!hasDuplicateAttributes(element)) {
            for (int f = 0; f < table.fieldCount(); ++f) {
                const char *name = names[std::size_t(f)].c_str();
                const pugi::xml_attribute a = element.attribute(name);
                // Shadows the outer check to print the row, the field and both readings before
                // aborting.
                const auto check = [&](bool condition, const char *what) {
                    if (!condition)
                        std::fprintf(stderr, "row %d field %s: table %s, pugixml %s\n", row, name,
                                     table.isNullAt(row, f) ? "<null>"
                                                            : qPrintable(table.textAt(row, f)),
                                     a.empty() ? "<null>" : a.value());
                    ::check(condition, what);
                };
                // A text cell is null exactly when its attribute is absent; otherwise the
                // attribute bytes decode through the table's own UTF-8 routine.
                if (table.field(f).kind == tavix::FieldKind::Text) {
                    check(table.isNullAt(row, f) == a.empty(), "text null as pugixml");
                    if (!a.empty())
                        check(table.textAt(row, f) == tavix::textFromUtf8(QByteArray(a.value())),
                              "text as pugixml");
                } else if (!a.empty()) {
                    // An absent numeric attribute is not compared; present ones go through the
                    // same parser the table uses.
                    const std::string value = a.value();
                    double expected = 0;
                    const auto parsed =
                        tavix::parseNumber(value.data(), value.data() + value.size(), expected);
                    check(parsed != tavix::NumberParse::Invalid,
                          "numbers pugixml reads are numbers");
                    // An attribute that parses as Empty must be a null cell, and any other must
                    // not.
                    check(table.isNullAt(row, f) == (parsed == tavix::NumberParse::Empty),
                          "number null as pugixml");
                    if (parsed == tavix::NumberParse::Ok) {
                        // Exact equality is required, and the value is checked against from_chars
                        // too, but only when from_chars takes the whole value.
                        check(table.numberAt(row, f) == expected, "number as pugixml");
                        double library = 0;
                        const auto result =
                            std::from_chars(value.data(), value.data() + value.size(), library);
                        if (result.ec == std::errc() && result.ptr == value.data() + value.size())
                            check(library == expected, "number as from_chars");
                    }
                }
            }
        }
        ++row;
    }
    // Together with the check at the top of the loop, the table and pugixml hold the same number
    // of rows.
    check(row == table.rowCount(), "no row more than pugixml");
}

void exercise(tavix::ResultTable &table)
{
    // Walks the cursor from first to eof, reading each field as text and as a number, so the
    // cursor accessors run on every cell.
    for (table.first(); !table.eof(); table.next())
        for (int f = 0; f < table.fieldCount(); ++f) {
            table.text(f);
            try {
                table.number(f);
            } catch (const tavix::Error &) {
                // a text field that holds no number
            }
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray packet(reinterpret_cast<const char *>(data), qsizetype(size));
    tavix::ResultTable table;
    try {
        table.LoadPacket(packet);
    } catch (const tavix::Error &) {
        // A load that throws must not leave a half-filled table open.
        check(!table.isActive(), "a failed load leaves the table closed");
        return 0;
    }
    // A load that succeeds but leaves the table closed has nothing to check.
    if (!table.isActive())
        return 0;
    exercise(table);
    checkRoundTrip(table);
    checkAgainstPugixml(packet, table);
    return 0;
}
