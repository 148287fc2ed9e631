#pragma once
// One column of a packet, or of a selection's rows, as the result table reads it, row by row.

#include "core/service/DMTAFQueryPhp.h"
#include "core/service/ResultTable.h"

#include <QStringList>

inline QStringList packetColumn(const tavix::ResultTable &t, const char *field)
{
    QStringList out;
    const int f = t.fieldByName(QLatin1String(field));
    for (int r = 0; r < t.rowCount(); ++r)
        out << t.textAt(r, f);
    return out;
}

inline QStringList packetColumn(const QByteArray &packet, const char *field)
{
    tavix::ResultTable t;
    t.LoadPacket(packet);
    return packetColumn(t, field);
}

// A selection that ended with an error gives its text as the one value, which no column holds.
inline QStringList packetColumn(const tavix::QueryOutcome &outcome, const char *field)
{
    if (outcome.error)
        return {QStringLiteral("error: ") + *outcome.error};
    return packetColumn(outcome.rows, field);
}
