#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstring>

namespace tavix {

class ResultTable;
struct TafGeoRows;

// Pieces shared by the export formats.

// The placemark and waypoint name of a row: "PF <pf> fg <foglio>".
QString exportPointName(const ResultTable &table, int row);
// Degrees with 7 decimals (about 1 cm), "." separator.
QByteArray exportDegrees(double value);
// The file's note: the conversion's method and error, and the rows left out.
QString exportNote(const TafGeoRows &rows);

void appendXmlEscaped(QByteArray &out, QStringView text);

// CSV for Italian spreadsheets: UTF-8 with BOM, a "# note" line, ";" between cells, "," as
// decimal separator. A text cell is quoted when needed and kept from running as a formula; a
// number's text ("12.5") gets its decimal comma.
QString csvTextCell(QString value);
QString csvNumberCell(QString number);
QString csvNoteLine(const QString &note); // "# note" as one cell, with its line end
QByteArray csvBytes(const QString &text); // BOM + UTF-8

// A small table of texts written as CSV or as fixed-width columns for a terminal or a report.
// Cells are final texts; numeric columns take csvNumberCell and align right in the table form.
struct ExportTable
{
    QString note;
    QStringList header;
    QList<bool> numeric; // per column
    QList<QStringList> rows;

    QByteArray csv() const;
    QString fixedWidth() const; // the note, then the columns two blanks apart
};

// A growing block of bytes written through a pointer, for files of tens of megabytes.
class ByteWriter
{
public:
    explicit ByteWriter(qsizetype estimate);
    char *room(qsizetype bytes) // call advance() with what was written
    {
        if (m_end - m_at < bytes)
            grow(bytes);
        return m_at;
    }
    void advance(qsizetype bytes) { m_at += bytes; }
    void put(const char *text, qsizetype length)
    {
        std::memcpy(room(length), text, std::size_t(length));
        m_at += length;
    }
    void put(QByteArrayView text) { put(text.data(), text.size()); }
    void put(char c) { *room(1) = c, ++m_at; }
    QByteArray take();

private:
    void grow(qsizetype bytes);
    QByteArray m_bytes;
    char *m_at = nullptr;
    char *m_end = nullptr;
};

// UTF-8 as a JSON string; a degree value with 7 decimals.
void appendJsonString(ByteWriter &out, QByteArrayView utf8);
void appendDegrees(ByteWriter &out, double value);

} // namespace tavix
