#pragma once
// The archive's store: one connection per thread, statements prepared once and bound, never
// pasted. Two engines behind it: SQLite (a file, the default) and PostgreSQL (a
// postgresql:// address, shared by several service nodes). The pages write one SQL that both
// read: `?N` parameters, ON CONFLICT, RETURNING, ORDER BY wherever rows are listed.

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tafserver {

struct DbError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

class Statement
{
public:
    virtual ~Statement() = default;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // Clears previous bindings and rewinds; returns *this for chained binds.
    virtual Statement &reset() = 0;
    Statement &bind(int index, std::string_view value) { return bindText(index, value); }
    Statement &bind(int index, const char *value) { return bindText(index, value); }
    Statement &bind(int index, double value) { return bindReal(index, value); }
    Statement &bind(int index, long long value) { return bindInteger(index, value); }
    Statement &bind(int index, int value) { return bindInteger(index, value); }
    virtual Statement &bindNull(int index) = 0;

    virtual bool step() = 0; // true while a row is available
    void run();              // steps to the end

    virtual bool isNull(int column) const = 0;
    virtual std::string_view text(int column) const = 0;
    virtual double real(int column) const = 0;
    virtual long long integer(int column) const = 0;

protected:
    Statement() = default;
    virtual Statement &bindText(int index, std::string_view value) = 0;
    virtual Statement &bindReal(int index, double value) = 0;
    virtual Statement &bindInteger(int index, long long value) = 0;
};

class Database
{
public:
    virtual ~Database() = default;
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    virtual void exec(std::string_view sql) = 0;
    // A statement prepared on first use and kept for the life of the connection.
    Statement &prepared(std::string_view sql);
    // Creates what is missing, and adds the columns an older database lacks.
    virtual void createSchema() = 0;
    // Rows changed by the last INSERT, UPDATE or DELETE on this connection.
    virtual int changes() const = 0;
    // After a bulk load: the engine's upkeep (WAL checkpoint; rows in key order and planner
    // statistics).
    virtual void afterBulkLoad() = 0;
    // The connection is gone (the server restarted): open a new one.
    virtual bool broken() const { return false; }

    // A write transaction: one writer at a time on the whole archive, as on SQLite, so a check
    // made inside it still holds when its writes commit, from any node.
    virtual void beginWrite() = 0;

    std::string meta(std::string_view key);
    void setMeta(std::string_view key, std::string_view value);

protected:
    Database() = default;
    virtual std::unique_ptr<Statement> prepare(std::string_view sql) = 0;
    // Before the connection closes: statements go first.
    void dropStatements() { m_statements.clear(); }

private:
    std::unordered_map<std::string, std::unique_ptr<Statement>> m_statements;
};

// A `postgresql://` or `postgres://` address, else the path of an SQLite file.
bool isServerAddress(std::string_view location);
std::unique_ptr<Database> openDatabase(const std::string &location);

// Commits when commit() was called, rolls back otherwise (also on an exception).
class Transaction
{
public:
    explicit Transaction(Database &db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();

private:
    Database &m_db;
    bool m_done = false;
};

} // namespace tafserver
