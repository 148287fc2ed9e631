#pragma once
// One column of a packet as the result table reads it, row by row.

#include "core/service/ResultTable.h"

#include <QStringList>

inline QStringList packetColumn(const QByteArray &packet, const char *field)
{
    tavix::ResultTable t;
    t.LoadPacket(packet);
    QStringList out;
    const int f = t.fieldByName(QLatin1String(field));
    for (int r = 0; r < t.rowCount(); ++r)
        out << t.textAt(r, f);
    return out;
}
