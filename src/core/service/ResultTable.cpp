/*
 * Holds a result table read from a data packet and exposes it through a cursor, field lookup by
 * name or position, and per-cell access by row. PacketData stores the numbers in a flat array with
 * null flags and the texts as references into a UTF-8 arena. m_order maps each visible field
 * position to its stored column, so moveField reorders fields without touching the data. An
 * optional filter "field<limit" on a numeric column narrows the rows through a lazily rebuilt
 * index vector. Every row access goes through rowIndex, so the cursor, the counts and the cell
 * reads all see the same filtered rows.
 */
#include "core/service/ResultTable.h"

#include "core/service/Error.h"
#include "core/service/NumberText.h"
#include "core/service/PacketReader.h"
#include "core/service/PacketWriter.h"

#include <QCoreApplication>

#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

namespace tavix {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("ResultTable", text);
}

[[noreturn]] void unknownField(const QString &name)
{
    throw Error(tr("Campo '%1' non trovato").arg(name));
}

struct FilterExpression
{
    QString field;
    double limit = 0;
};

// Splits at the first '<', which must not be the first character: "Area <12.5" gives the field
// Area and the limit 12.5. The number is parsed from Latin-1 bytes. A missing or leading '<', an
// empty field, or a number that parseNumber does not accept as Ok throws.
FilterExpression parseFilter(const QString &expression)
{
    const qsizetype lessThan = expression.indexOf(QLatin1Char('<'));
    FilterExpression parsed;
    if (lessThan > 0) {
        parsed.field = expression.left(lessThan).trimmed();
        const QByteArray number = expression.mid(lessThan + 1).toLatin1();
        if (!parsed.field.isEmpty() &&
            parseNumber(number.constData(), number.constData() + number.size(), parsed.limit) ==
                NumberParse::Ok)
            return parsed;
    }
    throw Error(tr("Filtro non valido: '%1'").arg(expression));
}

} // namespace

ResultTable::ResultTable() = default;

ResultTable::ResultTable(ResultTable &&other) noexcept
{
    *this = std::move(other);
}

// Self-move does nothing. Afterwards other is closed, so it reports no active table and no rows.
ResultTable &ResultTable::operator=(ResultTable &&other) noexcept
{
    if (this == &other)
        return *this;
    m_data = std::move(other.m_data);
    m_fields = std::move(other.m_fields);
    m_order = std::move(other.m_order);
    m_active = other.m_active;
    m_cursor = other.m_cursor;
    m_eof = other.m_eof;
    m_filterText = std::move(other.m_filterText);
    m_filterField = std::move(other.m_filterField);
    m_filterLimit = other.m_filterLimit;
    m_filtered = other.m_filtered;
    m_filterColumn = other.m_filterColumn;
    m_view = std::move(other.m_view);
    m_viewValid = other.m_viewValid;
    other.close();
    return *this;
}

// Resets the data, the fields and the cursor but keeps the filter text, field, limit and on/off
// switch, so a filter set before loading applies to the next table.
void ResultTable::close()
{
    m_active = false;
    m_data = PacketData();
    m_fields.clear();
    m_order.clear();
    m_cursor = 0;
    m_eof = true;
    m_filterColumn = -1;
    m_view.clear();
    m_viewValid = false;
}

// An empty packet leaves the table closed. Each column's declaration gives the field its fieldtype
// and WIDTH attributes, and the fields start in stored order 0, 1, 2 and so on.
void ResultTable::LoadPacket(const QByteArray &packet)
{
    close();
    if (packet.isEmpty())
        return;
    PacketData data = readPacket(packet);
    std::vector<Field> fields;
    fields.reserve(data.columns.size());
    for (const PacketColumn &column : data.columns) {
        Field field;
        field.name = textFromUtf8(column.name);
        for (const XmlAttribute &a : column.declaration) {
            if (a.name == "fieldtype")
                field.type = a.value;
            else if (a.name == "WIDTH")
                field.width = a.value.toInt();
        }
        field.kind = column.kind;
        field.position = int(fields.size());
        fields.push_back(std::move(field));
    }
    std::vector<int> order(fields.size());
    std::iota(order.begin(), order.end(), 0);
    open(std::move(data), std::move(fields), std::move(order));
}

// Takes over another table's data, fields and current field order and leaves that table closed.
// This table's own filter settings are then resolved against the new fields.
void ResultTable::LoadTable(ResultTable &&rows)
{
    if (&rows == this)
        return;
    close();
    if (!rows.m_active)
        return;
    PacketData data = std::move(rows.m_data);
    std::vector<Field> fields = std::move(rows.m_fields);
    std::vector<int> order = std::move(rows.m_order);
    rows.close();
    open(std::move(data), std::move(fields), std::move(order));
}

void ResultTable::open(PacketData &&data, std::vector<Field> &&fields, std::vector<int> &&order)
{
    m_data = std::move(data);
    m_fields = std::move(fields);
    m_order = std::move(order);
    m_active = true;
    // If the filter names a field the new data lacks, or one that is not numeric, the table is
    // closed again before the error propagates, so it is never left active with an unresolved
    // filter.
    try {
        resolveFilter();
    } catch (...) {
        close();
        throw;
    }
    restartCursor();
}

QByteArray ResultTable::PacketText() const
{
    return m_active ? writePacket(m_data) : QByteArray();
}

// Guards the cursor calls; rowCount and the cell accessors instead rely on rowCount being 0 on a
// closed table.
void ResultTable::requireActive() const
{
    if (!m_active)
        throw Error(tr("Operazione non ammessa: la tabella dei risultati è chiusa"));
}

int ResultTable::recordCount() const
{
    requireActive();
    return rowCount();
}

void ResultTable::restartCursor()
{
    m_cursor = 0;
    m_eof = rowCount() == 0;
}

void ResultTable::first()
{
    requireActive();
    restartCursor();
}

// At the end the cursor stays put and only eof turns true, so currentRow still returns the last
// row.
void ResultTable::next()
{
    requireActive();
    if (m_cursor + 1 < rowCount())
        ++m_cursor;
    else
        m_eof = true; // stays on the last row, as after the last Next
}

bool ResultTable::eof() const
{
    requireActive();
    return m_eof;
}

// Returns the visible position, not the stored column index, and matches names ignoring case; an
// unknown name throws.
int ResultTable::fieldByName(const QString &name) const
{
    for (std::size_t position = 0; position < m_order.size(); ++position)
        if (m_fields[std::size_t(m_order[position])].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(position);
    unknownField(name);
}

Field &ResultTable::field(int i)
{
    // Shares the range check and lookup of the const overload.
    return const_cast<Field &>(std::as_const(*this).field(i));
}

const Field &ResultTable::field(int i) const
{
    if (i < 0 || i >= fieldCount())
        unknownField(QString::number(i));
    return m_fields[std::size_t(m_order[std::size_t(i)])];
}

void ResultTable::moveField(int from, int to)
{
    if (from < 0 || from >= fieldCount() || to < 0 || to >= fieldCount())
        unknownField(QString::number(from < 0 || from >= fieldCount() ? from : to));
    // Example: order 0,1,2 with moveField(0, 2) becomes 1,2,0, and every field's position is then
    // rewritten to its new place.
    const int moved = m_order[std::size_t(from)];
    m_order.erase(m_order.begin() + from);
    m_order.insert(m_order.begin() + to, moved);
    for (std::size_t position = 0; position < m_order.size(); ++position)
        m_fields[std::size_t(m_order[position])].position = int(position);
}

const PacketColumn &ResultTable::column(int field) const
{
    if (field < 0 || field >= fieldCount())
        unknownField(QString::number(field));
    return m_data.columns[std::size_t(m_order[std::size_t(field)])];
}

// Gives -1 when there is no row under the cursor, as on an empty table or one whose filter leaves
// no rows.
int ResultTable::currentRow() const
{
    return m_cursor < rowCount() ? m_cursor : -1;
}

QString ResultTable::text(int field) const
{
    const int row = currentRow();
    // With no current row, column() still validates the field and throws for a bad one, while a
    // good one gives the empty result; number and isNull follow the same pattern.
    if (row < 0) {
        column(field);
        return QString();
    }
    return textAt(row, field);
}

double ResultTable::number(int field) const
{
    const int row = currentRow();
    if (row < 0) {
        column(field);
        return 0;
    }
    return numberAt(row, field);
}

bool ResultTable::isNull(int field) const
{
    const int row = currentRow();
    if (row < 0) {
        column(field);
        return true;
    }
    return isNullAt(row, field);
}

// Filtering needs all three: an open table, the switch on, and a resolved numeric column.
bool ResultTable::filtering() const
{
    return m_active && m_filtered && m_filterColumn >= 0;
}

// Built on first use after a change and kept until resolveFilter, or a write to the filter column,
// clears m_viewValid. A null number never passes, and the comparison is strict, so with a limit of
// 10 a value of 10 is left out.
const std::vector<std::uint32_t> &ResultTable::view() const
{
    if (!m_viewValid) {
        m_view.clear();
        const int slot = m_data.columns[std::size_t(m_filterColumn)].slot;
        for (std::size_t row = 0; row < m_data.rowCount; ++row) {
            const std::size_t cell = m_data.numberCell(row, slot);
            if (!m_data.numberNulls[cell] && m_data.numbers[cell] < m_filterLimit)
                m_view.push_back(std::uint32_t(row));
        }
        m_viewValid = true;
    }
    return m_view;
}

int ResultTable::rowCount() const
{
    if (!m_active)
        return 0;
    return filtering() ? int(view().size()) : int(m_data.rowCount);
}

// Row numbers count visible rows, so with a filter row 0 is the first row under the limit; the
// error message counts from 1.
std::size_t ResultTable::rowIndex(int row) const
{
    if (row < 0 || row >= rowCount())
        throw Error(tr("Riga %1 inesistente").arg(row + 1));
    return filtering() ? view()[std::size_t(row)] : std::size_t(row);
}

QString ResultTable::textAt(int row, int field) const
{
    const PacketColumn &c = column(field);
    const std::size_t index = rowIndex(row);
    // Number cells become text through numberText; a null cell of either kind gives a null
    // QString.
    if (c.kind == FieldKind::Number) {
        const std::size_t cell = m_data.numberCell(index, c.slot);
        return m_data.numberNulls[cell] ? QString() : numberText(m_data.numbers[cell]);
    }
    const TextRef ref = m_data.texts[m_data.textCell(index, c.slot)];
    if (ref.offset == NullTextOffset)
        return QString();
    return textFromUtf8(m_data.arena.data() + ref.offset, ref.length);
}

double ResultTable::numberAt(int row, int field) const
{
    const PacketColumn &c = column(field);
    const std::size_t index = rowIndex(row);
    if (c.kind == FieldKind::Number) {
        const std::size_t cell = m_data.numberCell(index, c.slot);
        return m_data.numberNulls[cell] ? 0 : m_data.numbers[cell];
    }
    // A text cell is parsed as a number on demand and a null one gives 0; only an Invalid result
    // throws, naming the value and the field.
    const TextRef ref = m_data.texts[m_data.textCell(index, c.slot)];
    if (ref.offset == NullTextOffset)
        return 0;
    const char *begin = m_data.arena.data() + ref.offset;
    double value = 0;
    if (parseNumber(begin, begin + ref.length, value) == NumberParse::Invalid)
        throw Error(tr("Il valore '%1' del campo '%2' non è un numero")
                        .arg(QString::fromUtf8(begin, ref.length), QString::fromUtf8(c.name)));
    return value;
}

bool ResultTable::isNullAt(int row, int field) const
{
    const PacketColumn &c = column(field);
    const std::size_t index = rowIndex(row);
    if (c.kind == FieldKind::Number)
        return m_data.numberNulls[m_data.numberCell(index, c.slot)] != 0;
    return m_data.texts[m_data.textCell(index, c.slot)].offset == NullTextOffset;
}

QByteArrayView ResultTable::utf8At(int row, int field) const
{
    const PacketColumn &c = column(field);
    const std::size_t index = rowIndex(row);
    // The view points into the arena, so it is valid only while the table's data is not replaced;
    // number and null cells give an empty view.
    if (c.kind == FieldKind::Number)
        return {};
    const TextRef ref = m_data.texts[m_data.textCell(index, c.slot)];
    if (ref.offset == NullTextOffset)
        return {};
    return QByteArrayView(m_data.arena.data() + ref.offset, qsizetype(ref.length));
}

// Fills one RawCell per requested field and reuses the caller's vector. A negative field index
// leaves a default cell, and text views point into the arena.
void ResultTable::rowCells(int row, const std::vector<int> &fields,
                           std::vector<RawCell> &cells) const
{
    const std::size_t index = rowIndex(row);
    cells.resize(fields.size());
    for (std::size_t k = 0; k < fields.size(); ++k) {
        RawCell &cell = cells[k];
        cell = RawCell();
        if (fields[k] < 0)
            continue;
        const PacketColumn &c = column(fields[k]);
        if (c.kind == FieldKind::Number) {
            const std::size_t at = m_data.numberCell(index, c.slot);
            cell.null = m_data.numberNulls[at] != 0;
            cell.number = m_data.numbers[at];
        } else {
            const TextRef ref = m_data.texts[m_data.textCell(index, c.slot)];
            cell.null = ref.offset == NullTextOffset;
            if (!cell.null)
                cell.text = QByteArrayView(m_data.arena.data() + ref.offset, qsizetype(ref.length));
        }
    }
}

// Only numeric fields can be written, and the write also clears the cell's null flag.
void ResultTable::setNumberAt(int row, int field, double value)
{
    const PacketColumn &c = column(field);
    const std::size_t index = rowIndex(row);
    if (c.kind != FieldKind::Number)
        throw Error(tr("Il campo '%1' non è numerico").arg(QString::fromUtf8(c.name)));
    const std::size_t cell = m_data.numberCell(index, c.slot);
    m_data.numbers[cell] = value;
    m_data.numberNulls[cell] = 0;
    // Writing the filter column invalidates the view, because the row may now fall on the other
    // side of the limit; writes to other columns leave the view as it is.
    if (m_filterColumn == m_order[std::size_t(field)])
        m_viewValid = false;
}

// Text cells are parsed here, and a null text gives NaN rather than the 0 that numberAt returns.
double ResultTable::cellNumber(std::size_t row, const PacketColumn &c) const
{
    if (c.kind == FieldKind::Number)
        return numberCellValue(row, c);
    const TextRef ref = m_data.texts[m_data.textCell(row, c.slot)];
    double value = std::numeric_limits<double>::quiet_NaN();
    const char *begin = m_data.arena.data() + ref.offset;
    if (ref.offset != NullTextOffset &&
        parseNumber(begin, begin + ref.length, value) == NumberParse::Invalid)
        throw Error(tr("Il valore '%1' del campo '%2' non è un numero")
                        .arg(QString::fromUtf8(begin, ref.length), QString::fromUtf8(c.name)));
    return value;
}

// Checks that the target is numeric and that every text value in both inputs parses, then returns
// the target column; the method itself writes nothing.
const PacketColumn &ResultTable::derivedTarget(int target, const PacketColumn &a,
                                               const PacketColumn &b) const
{
    const PacketColumn &out = column(target);
    if (out.kind != FieldKind::Number)
        throw Error(tr("Il campo '%1' non è numerico").arg(QString::fromUtf8(out.name)));
    for (const PacketColumn *in :
         {&a, &b}) // texts are read once first, so a bad one changes nothing
        if (in->kind == FieldKind::Text)
            for (std::size_t row = 0; row < m_data.rowCount; ++row)
                cellNumber(row, *in);
    return out;
}

// The filter is resolved only when the switch is on, the table is open and a field is named. The
// name is looked up among the current fields and must belong to a numeric column, otherwise Error
// is thrown.
void ResultTable::resolveFilter()
{
    m_filterColumn = -1;
    m_viewValid = false;
    if (!m_active || !m_filtered || m_filterField.isEmpty())
        return;
    const int position = fieldByName(m_filterField);
    const int columnIndex = m_order[std::size_t(position)];
    if (m_data.columns[std::size_t(columnIndex)].kind != FieldKind::Number)
        throw Error(tr("Il campo '%1' del filtro non è numerico").arg(m_filterField));
    m_filterColumn = columnIndex;
}

// The expression is parsed before any member changes, so a bad one throws and leaves the previous
// filter in place, while blank text clears the field and the limit. The cursor restarts because
// the visible rows may change.
void ResultTable::setFilter(const QString &expression)
{
    FilterExpression parsed;
    if (!expression.trimmed().isEmpty())
        parsed = parseFilter(expression);
    m_filterText = expression;
    m_filterField = parsed.field;
    m_filterLimit = parsed.limit;
    resolveFilter();
    if (m_active)
        restartCursor();
}

// m_filtered is set before resolving, so a resolve error leaves the switch on with no filter
// column, and filtering() stays false.
void ResultTable::setFiltered(bool on)
{
    m_filtered = on;
    resolveFilter();
    if (m_active)
        restartCursor();
}

} // namespace tavix
