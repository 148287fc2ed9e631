#pragma once

#include "core/service/PacketData.h"
#include "core/service/TableField.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <limits>
#include <vector>

namespace tavix {

// An in-memory table loaded from a data packet, with a cursor and a "less than" filter.
//
// Field arguments (`int field`) are current positions, as fieldByName() returns them and as
// the grid shows the columns; moveField() changes them. Row arguments of the *At accessors
// count the rows visible through the filter. On a closed table fieldCount() and rowCount()
// are 0 and PacketText() is empty; the cursor, recordCount() and field access throw
// tavix::Error (a field lookup as an unknown field). Filter text and switch may be set at any
// time and survive LoadPacket and LoadTable. A table moves whole (filter included) and leaves
// a closed table behind; it is never copied.
class ResultTable
{
public:
    ResultTable();
    ResultTable(const ResultTable &) = delete;
    ResultTable &operator=(const ResultTable &) = delete;
    ResultTable(ResultTable &&other) noexcept;
    ResultTable &operator=(ResultTable &&other) noexcept;

    // Empty text closes the table; malformed text throws tavix::Error and leaves it closed.
    void LoadPacket(const QByteArray &packet);
    // As LoadPacket with the fields and rows of a loaded table, without a parse: `rows` is left
    // closed, and a closed `rows` closes this table. Throws as LoadPacket when this table's
    // filter is on and names a field that `rows` lacks or that holds no numbers.
    void LoadTable(ResultTable &&rows);
    QByteArray PacketText() const; // every row, filter or not; empty when closed

    bool isActive() const { return m_active; }
    int recordCount() const;

    void first();
    void next();
    bool eof() const;

    int fieldByName(const QString &name) const;
    int fieldCount() const { return int(m_order.size()); }
    Field &field(int i);
    const Field &field(int i) const;
    void moveField(int from, int to);

    // The current row; with no current row every field reads as null.
    QString text(int field) const;
    double number(int field) const;
    bool isNull(int field) const;

    // Random access for views; rowCount() is 0 on a closed table.
    int rowCount() const;
    QString textAt(int row, int field) const;
    double numberAt(int row, int field) const;
    bool isNullAt(int row, int field) const;
    // The stored UTF-8 of a text cell without a copy, for writers of large files; empty for a
    // null and for a number field. Valid until the table is loaded or closed again.
    QByteArrayView utf8At(int row, int field) const;
    // Cells of one shown row, for readers of many rows: the fields at the given positions (a
    // position of -1 reads as null), each read once.
    struct RawCell
    {
        bool null = true;
        double number = 0;   // number fields
        QByteArrayView text; // text fields: the stored UTF-8, valid as utf8At's
    };
    void rowCells(int row, const std::vector<int> &fields, std::vector<RawCell> &cells) const;
    void setNumberAt(int row, int field, double value); // for the zone annotation

    // Sets the number field `target` of every row, filter or not, to value(a, b) of the fields
    // `first` and `second` of that row (NaN standing for a null both ways). A text that is not
    // a number throws as numberAt does, before anything changes. One pass over the rows, which
    // also sorts them through the filter when it is on and tests `target`: the zone
    // annotation's way through large results.
    template <typename Value> void deriveNumbers(int target, int first, int second, Value value);

    // "<field><<number>", e.g. "XqYq<100.00"; an empty text lets every row through.
    void setFilter(const QString &expression);
    QString filter() const { return m_filterText; }
    void setFiltered(bool on);
    bool isFiltered() const { return m_filtered; }

    // Bytes held for the content (cells, texts, the filtered view), for the benchmark.
    std::size_t memoryBytes() const
    {
        return m_data.memoryBytes() + m_view.capacity() * sizeof(std::uint32_t);
    }

private:
    void close();
    // Takes `data` and its fields in packet order, then applies the filter.
    void open(PacketData &&data, std::vector<Field> &&fields, std::vector<int> &&order);
    void requireActive() const;
    const PacketColumn &column(int field) const;
    double cellNumber(std::size_t row, const PacketColumn &c) const;     // NaN for a null
    double numberCellValue(std::size_t row, const PacketColumn &c) const // a number field's
    {
        const std::size_t cell = m_data.numberCell(row, c.slot);
        return m_data.numberNulls[cell] ? std::numeric_limits<double>::quiet_NaN()
                                        : m_data.numbers[cell];
    }
    // For deriveNumbers: the target (which must be a number field), the inputs read once when
    // they are texts, and the write of one result.
    const PacketColumn &derivedTarget(int target, const PacketColumn &a,
                                      const PacketColumn &b) const;
    void setDerived(std::size_t row, const PacketColumn &c, double value)
    {
        const std::size_t cell = m_data.numberCell(row, c.slot);
        const bool null = value != value;
        m_data.numbers[cell] = null ? 0 : value;
        m_data.numberNulls[cell] = null ? 1 : 0;
    }
    std::size_t rowIndex(int row) const;
    int currentRow() const;
    void resolveFilter();
    bool filtering() const;
    const std::vector<std::uint32_t> &view() const;
    void restartCursor();

    PacketData m_data;
    std::vector<Field> m_fields; // in packet order
    std::vector<int> m_order;    // position -> index in m_fields
    bool m_active = false;

    int m_cursor = 0;
    bool m_eof = true;

    QString m_filterText;
    QString m_filterField;
    double m_filterLimit = 0;
    bool m_filtered = false;
    int m_filterColumn = -1; // packet column of the filter field, -1 when not applied
    mutable std::vector<std::uint32_t> m_view;
    mutable bool m_viewValid = false;
};

template <typename Value>
void ResultTable::deriveNumbers(int target, int first, int second, Value value)
{
    const PacketColumn &a = column(first);
    const PacketColumn &b = column(second);
    const PacketColumn &out = derivedTarget(target, a, b);
    const bool view = filtering() && m_filterColumn == m_order[std::size_t(target)];
    m_view.clear();
    const auto pass = [&](auto read) {
        const double limit = view ? m_filterLimit : -std::numeric_limits<double>::infinity();
        for (std::size_t row = 0; row < m_data.rowCount; ++row) {
            const double result = value(read(row, a), read(row, b));
            setDerived(row, out, result);
            if (result < limit) // false for NaN, the null
                m_view.push_back(std::uint32_t(row));
        }
    };
    if (a.kind == FieldKind::Number && b.kind == FieldKind::Number)
        pass([this](std::size_t row, const PacketColumn &c) { return numberCellValue(row, c); });
    else
        pass([this](std::size_t row, const PacketColumn &c) { return cellNumber(row, c); });
    m_viewValid = view;
}

} // namespace tavix
