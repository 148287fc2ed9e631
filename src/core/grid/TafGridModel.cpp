/*
 * Presents a result table as a flat Qt table model over its visible fields. reload() snapshots the
 * indexes of the visible fields and the row count; views are answered through that snapshot, while
 * values are read live from the table. Number cells with a picture are displayed through
 * FormatPicture, and raw values come through a separate role. A row can be copied as compact JSON
 * mime data and read back as a map from field name to text. reload() must follow any change to the
 * table's fields, rows or visibility.
 */
#include "core/grid/TafGridModel.h"

#include "core/grid/PictureFormat.h"
#include "core/service/ResultTable.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>

namespace tavix {

TafGridModel::TafGridModel(const ResultTable &table, QObject *parent)
    : QAbstractTableModel(parent), m_table(table)
{
    // Builds the column and row snapshot at once, so the model is usable as soon as it is
    // constructed.
    reload();
}

void TafGridModel::reload()
{
    // A full reset, since the columns and the rows may both have changed.
    beginResetModel();
    m_fields.clear();
    for (int i = 0; i < m_table.fieldCount(); ++i)
        if (m_table.field(i).visible)
            m_fields.push_back(i);
    m_rows = m_table.rowCount();
    endResetModel();
}

int TafGridModel::columnWidth(int column) const
{
    const int field = fieldAt(column);
    // Gives 0 for a column whose field no longer exists in the table.
    return field < m_table.fieldCount() ? m_table.field(field).displayWidth : 0;
}

int TafGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int TafGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_fields.size());
}

// Also guards a view painting between a change of the table and the reload() that follows.
bool TafGridModel::readable(const QModelIndex &index) const
{
    // Checks the live table as well as the snapshot, so a table that has shrunk yields empty data
    // instead of being read past its end.
    return checkIndex(index, CheckIndexOption::IndexIsValid) && index.row() < m_table.rowCount() &&
           fieldAt(index.column()) < m_table.fieldCount();
}

QString TafGridModel::displayText(int row, int field) const
{
    const Field &f = m_table.field(field);
    // Null numbers and numbers without a picture fall back to the table's own text.
    if (f.kind == FieldKind::Number && !f.displayFormat.isEmpty() && !m_table.isNullAt(row, field))
        return FormatPicture(m_table.numberAt(row, field), f.displayFormat);
    return m_table.textAt(row, field);
}

QVariant TafGridModel::rawValue(int row, int field) const
{
    // A null cell gives an invalid QVariant; numbers come back as numberAt returns them, not as
    // text.
    if (m_table.isNullAt(row, field))
        return {};
    if (m_table.field(field).kind == FieldKind::Number)
        return m_table.numberAt(row, field);
    return m_table.textAt(row, field);
}

QVariant TafGridModel::data(const QModelIndex &index, int role) const
{
    if (!readable(index))
        return {};
    const int field = fieldAt(index.column());
    switch (role) {
    case Qt::DisplayRole: return displayText(index.row(), field);
    case RawValueRole: return rawValue(index.row(), field);
    case Qt::ToolTipRole: // the whole of a text a narrow column cuts
        if (m_table.field(field).kind == FieldKind::Text && !m_table.isNullAt(index.row(), field))
            return m_table.textAt(index.row(), field);
        return {};
    case Qt::TextAlignmentRole:
        // Numbers are right-aligned; text keeps the view's default alignment.
        if (m_table.field(field).kind == FieldKind::Number)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default: return {};
    }
}

QVariant TafGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // An out-of-range section, or one whose field has gone from the table, gets no title.
    if (section < 0 || section >= columnCount() || fieldAt(section) >= m_table.fieldCount())
        return {};
    return m_table.field(fieldAt(section)).displayTitle();
}

Qt::ItemFlags TafGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

QMimeData *TafGridModel::rowMimeData(int row) const
{
    if (row < 0 || row >= m_table.rowCount())
        return nullptr;
    QJsonObject values;
    // Every field is included, hidden ones too, keyed by field name; when two fields share a name,
    // the later value replaces the earlier.
    for (int i = 0; i < m_table.fieldCount(); ++i)
        values.insert(m_table.field(i).name, m_table.textAt(row, i));
    // The caller takes ownership of the returned QMimeData.
    auto *mime = new QMimeData;
    mime->setData(QLatin1String(RowMimeType), QJsonDocument(values).toJson(QJsonDocument::Compact));
    return mime;
}

QMap<QString, QString> TafGridModel::rowFromMime(const QMimeData *mime)
{
    QMap<QString, QString> row;
    if (!mime)
        return row;
    // A missing or malformed payload gives an empty object and so an empty map; values that are
    // not strings read as empty text.
    const QJsonObject values =
        QJsonDocument::fromJson(mime->data(QLatin1String(RowMimeType))).object();
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        row.insert(it.key(), it.value().toString());
    return row;
}

} // namespace tavix
