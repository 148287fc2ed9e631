/*
 * The engine-independent parts of the store: the statement cache, the meta table helpers, the
 * choice of engine by address, and the write transaction that rolls back unless committed.
 */
#include "storage/Database.h"

#include "storage/PgDatabase.h"
#include "storage/SqliteDatabase.h"

namespace tafserver {

void Statement::run()
{
    while (step()) {
    }
}

Statement &Database::prepared(std::string_view sql)
{
    // Keyed by the exact SQL text, so callers that build the same string share one statement. The
    // statement is returned reset, clearing any bindings an earlier caller left.
    auto &slot = m_statements[std::string(sql)];
    if (!slot)
        slot = prepare(sql);
    return slot->reset();
}

std::string Database::meta(std::string_view key)
{
    Statement &q = prepared("SELECT valore FROM meta WHERE chiave = ?1");
    q.bind(1, key);
    std::string value = q.step() ? std::string(q.text(0)) : std::string();
    q.reset();
    return value;
}

void Database::setMeta(std::string_view key, std::string_view value)
{
    prepared("INSERT INTO meta(chiave, valore) VALUES (?1, ?2) "
             "ON CONFLICT(chiave) DO UPDATE SET valore = excluded.valore")
        .bind(1, key)
        .bind(2, value)
        .run();
}

bool isServerAddress(std::string_view location)
{
    return location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0;
}

std::unique_ptr<Database> openDatabase(const std::string &location)
{
    if (isServerAddress(location))
        return std::make_unique<PgDatabase>(location);
    return std::make_unique<SqliteDatabase>(location);
}

Transaction::Transaction(Database &db) : m_db(db)
{
    m_db.beginWrite();
}

Transaction::~Transaction()
{
    // A destructor must not throw, so a failed rollback is swallowed. m_done is set only after
    // COMMIT returns, so a COMMIT that throws still ends in a rollback here.
    if (!m_done) {
        try {
            m_db.exec("ROLLBACK");
        } catch (const DbError &) {
        }
    }
}

void Transaction::commit()
{
    m_db.exec("COMMIT");
    m_done = true;
}

} // namespace tafserver
