#pragma once
// The PostgreSQL store: one archive shared by several service nodes. Statements are prepared
// on the server; their `?N` parameters become `$N`, values travel as text.

#include "storage/Database.h"

struct pg_conn;

namespace tafserver {

class PgDatabase final : public Database
{
public:
    // `address`: a libpq connection URL (postgresql://user@host:port/name?...).
    explicit PgDatabase(const std::string &address);
    ~PgDatabase() override;

    void exec(std::string_view sql) override;
    void createSchema() override;
    int changes() const override { return m_changes; }
    void afterBulkLoad() override;
    bool broken() const override;
    void beginWrite() override;

protected:
    std::unique_ptr<Statement> prepare(std::string_view sql) override;

private:
    pg_conn *m_conn = nullptr;
    int m_changes = 0;
    int m_prepared = 0; // names the server-side statements
};

// How soon a connection notices a server gone silent: a worker's within a minute; the
// generation's listener within seconds, since the node trusts its cache while it hears nothing.
enum class DeadServer { NoticedInAMinute, NoticedInSeconds };

// A connection to `address` (a libpq URL) with every network wait bounded; DbError with the
// server's reason (never the address: it may hold a password) when it cannot be made.
pg_conn *connectToPostgres(const std::string &address, DeadServer noticed);

// The SQL as the server reads it: `?N` outside quotes as `$N`, SQLite's index hints dropped.
std::string postgresSql(std::string_view sql, int *parameterCount);

} // namespace tafserver
