/*
 * Holds the one ResultTable the views read and funnels every change through DataSourceDataChange.
 * That method applies a pending grid layout, then emits the specific signal, then changed. A load
 * announces loaded or closed according to whether the table ended up active. A failed load
 * announces closed and rethrows. The zone circle is kept only while the filter stays on.
 */
#include "core/result/CurrentResult.h"

#include "core/grid/GridLayout.h"
#include "core/zone/ZoneFilter.h"

namespace tavix {

CurrentResult::CurrentResult(QObject *parent) : QObject(parent) {}

void CurrentResult::LoadPacket(const QByteArray &packet)
{
    try {
        m_table.LoadPacket(packet);
    } catch (...) {
        // The table is closed now: the views must not go on showing the rows it held.
        DataSourceDataChange(&CurrentResult::closed);
        // The views see closed before the caller's handler sees the exception.
        throw;
    }
    // An empty packet leaves the table inactive, so it announces closed rather than loaded.
    DataSourceDataChange(m_table.isActive() ? &CurrentResult::loaded : &CurrentResult::closed);
}

void CurrentResult::LoadTable(ResultTable &&rows)
{
    try {
        m_table.LoadTable(std::move(rows));
    } catch (...) {
        DataSourceDataChange(&CurrentResult::closed);
        throw;
    }
    DataSourceDataChange(m_table.isActive() ? &CurrentResult::loaded : &CurrentResult::closed);
}

void CurrentResult::close()
{
    // The filter goes off and the circle is dropped before the table closes, so the announcement
    // sees the whole empty state.
    m_table.setFiltered(false);
    m_zone.reset();
    m_table.LoadPacket({});
    DataSourceDataChange(&CurrentResult::closed);
}

void CurrentResult::setFiltered(bool on)
{
    if (on == m_table.isFiltered())
        return;
    m_table.setFiltered(on);
    if (!on)
        m_zone.reset();
    DataSourceDataChange(&CurrentResult::filtered);
}

int CurrentResult::applyZoneFilter(int currentRow, double north, double east, double radius)
{
    // ApplyZoneFilter runs first; if it throws, the circle and the pending flag stay as they were.
    const int inside = ApplyZoneFilter(m_table, currentRow, north, east, radius);
    m_zone = ZoneCircle{north, east, radius};
    // Marked pending so the announcement below lays the rows out before filtered is emitted.
    m_layoutPending = true;
    DataSourceDataChange(&CurrentResult::filtered);
    return inside;
}

void CurrentResult::first()
{
    if (m_table.isActive())
        m_table.first();
}

void CurrentResult::DataSourceDataChange(void (CurrentResult::*what)())
{
    // With the table inactive the flag stays set, and a later change that brings rows applies the
    // layout.
    if (m_layoutPending && m_table.isActive()) {
        ApplyGridLayout(m_table);
        m_layoutPending = false;
    }
    emit(this->*what)();
    emit changed();
}

} // namespace tavix
