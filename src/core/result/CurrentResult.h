#pragma once

#include "core/service/ResultTable.h"

#include <QObject>

#include <optional>

namespace tavix {

// The circle of a zone search: centre (north, east) and radius, in the coordinates searched.
struct ZoneCircle
{
    double north = 0;
    double east = 0;
    double radius = 0;
};

// The result the main window shows: the rows of the last selection, the zone filter over them
// and the pending grid layout. Only its own operations change the table, and each announces
// the change once it is complete, the layout applied when pending: loaded (rows came),
// filtered (the zone filter went on, off or changed), closed (no rows: the empty text, a
// failed load, the empty state), then changed after each of them. The views follow `changed`
// in the order they connected.
class CurrentResult : public QObject
{
    Q_OBJECT
public:
    explicit CurrentResult(QObject *parent = nullptr);

    const ResultTable &table() const { return m_table; }

    // Replaces the rows with those of a packet; the empty text closes the table. Malformed
    // text throws as ResultTable::LoadPacket does, after announcing the table closed. The
    // filter switch stays as it was: lifting it is the caller's choice.
    void LoadPacket(const QByteArray &packet);
    // Takes over a selection's parsed rows (a closed table closes it), as LoadPacket would.
    void LoadTable(ResultTable &&rows);
    // The empty state: filter off, table closed.
    void close();
    // Switches the zone filter on or off; announces only a change.
    void setFiltered(bool on);
    // The zone search over every loaded row (ApplyZoneFilter), laid out again; returns the
    // rows inside. Nothing changes when it throws.
    int applyZoneFilter(int currentRow, double north, double east, double radius);
    // The circle of the last zone search while its filter is on.
    std::optional<ZoneCircle> zone() const { return m_zone; }

    // When true, the next announced change applies the grid layout once (ApplyGridLayout).
    bool layoutPending() const { return m_layoutPending; }
    void setLayoutPending() { m_layoutPending = true; }

    // The cursor to the first row, when the table is open; no change is announced.
    void first();

signals:
    void loaded();
    void filtered();
    void closed();
    void changed();

private:
    // The table's change notification: the layout when pending, then the signals.
    void DataSourceDataChange(void (CurrentResult::*what)());

    ResultTable m_table;
    std::optional<ZoneCircle> m_zone;
    bool m_layoutPending = false;
};

} // namespace tavix
