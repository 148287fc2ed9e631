#pragma once
// A point of a seeded archive with all four images, read from the service's database: for the
// tests and benchmarks that open a card against the demo archive.

#include <QString>

#include <sqlite3.h>

struct DemoPoint
{
    QString codice, sezione, foglio, pf;
};

// Empty when the archive has none; one of ROMA when it can.
inline DemoPoint pointWithFourImages(const QString &database)
{
    DemoPoint point;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(database.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt *q = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT codice, sezione, foglio, pf_num FROM immagini "
                           "GROUP BY 1, 2, 3, 4 HAVING count(*) = 4 "
                           "ORDER BY codice = 'H501' DESC LIMIT 1",
                           -1, &q, nullptr);
        if (sqlite3_step(q) == SQLITE_ROW) {
            const auto text = [&](int c) {
                return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(q, c)));
            };
            point = {text(0), text(1), text(2),
                     QStringLiteral("%1").arg(sqlite3_column_int(q, 3), 2, 10, QLatin1Char('0'))};
        }
        sqlite3_finalize(q);
    }
    sqlite3_close(db);
    return point;
}
