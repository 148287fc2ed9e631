#pragma once
// The SQLite store: a file, WAL mode, one writer at a time.

#include "storage/Database.h"

#include <sqlite3.h>

namespace tafserver {

class SqliteDatabase final : public Database
{
public:
    explicit SqliteDatabase(const std::string &path);
    ~SqliteDatabase() override;

    void exec(std::string_view sql) override;
    void createSchema() override;
    int changes() const override;
    void afterBulkLoad() override;
    void beginWrite() override;

protected:
    std::unique_ptr<Statement> prepare(std::string_view sql) override;

private:
    void addMissingColumns();

    sqlite3 *m_db = nullptr;
};

} // namespace tafserver
