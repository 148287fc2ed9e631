/*
 * Implements the Database interface on an SQLite file. The constructor opens or creates the file
 * with a busy timeout and WAL journaling. createSchema runs the whole schema, then adds the
 * columns that older files lack. Each SqliteStatement owns one prepared statement that callers
 * bind, step, read and reset for reuse, and the database drops its statements before closing.
 * beginWrite opens a transaction with BEGIN IMMEDIATE, so a second writer waits at the start
 * instead of failing midway.
 */
#include "storage/SqliteDatabase.h"

namespace tafserver {
namespace {

// Every statement uses IF NOT EXISTS, so rerunning the schema on a filled file changes nothing.
// For the same reason, a column added here never reaches an existing table, which is why
// kAddedColumns exists. The CHECK on distanze_misurate admits each pair only in order, e.g.
// ("0120", 3) before ("0120", 7), so the key cannot hold one distance twice.
constexpr std::string_view kSchema = R"sql(
CREATE TABLE IF NOT EXISTS comuni (
    codice    TEXT PRIMARY KEY,          -- 4 characters, or 5 for a sezione censuaria
    nome      TEXT NOT NULL,
    provincia TEXT NOT NULL,
    regione   TEXT NOT NULL
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS comuni_nome ON comuni(nome);

-- Cassini-Soldner origin of each comune's maps (not carried by the TAF record).
CREATE TABLE IF NOT EXISTS origini (
    codice  TEXT PRIMARY KEY,
    origine TEXT NOT NULL
) WITHOUT ROWID;

CREATE TABLE IF NOT EXISTS taf (
    codice      TEXT NOT NULL,           -- 4 characters
    sezione     TEXT NOT NULL,           -- '' or one letter
    foglio      TEXT NOT NULL,           -- canonical: 3 characters of sheet + allegato
    pf_num      INTEGER NOT NULL,
    pf          TEXT NOT NULL,
    particella  TEXT NOT NULL,
    xcassini    REAL,
    ycassini    REAL,
    nord        REAL,
    est         REAL,
    quota       REAL,
    att_p       TEXT NOT NULL,
    att_p_num   INTEGER,
    att_a       TEXT NOT NULL,
    rif_planim  TEXT NOT NULL,
    rif_altim   TEXT NOT NULL,
    annotazioni TEXT NOT NULL DEFAULT '',
    fuso        TEXT NOT NULL DEFAULT '',
    fg_orig     TEXT NOT NULL,
    pf_orig     TEXT NOT NULL,
    ultima_var  TEXT NOT NULL,
    causale     TEXT NOT NULL,
    immagini    INTEGER NOT NULL DEFAULT 0,  -- number of stored images
    PRIMARY KEY (codice, sezione, foglio, pf_num)
) WITHOUT ROWID;

CREATE TABLE IF NOT EXISTS immagini (
    codice   TEXT NOT NULL,
    sezione  TEXT NOT NULL,
    foglio   TEXT NOT NULL,
    pf_num   INTEGER NOT NULL,
    tipo     INTEGER NOT NULL,            -- 0 monograph, 1 photograph, 2 map extract, 3 info
    percorso TEXT NOT NULL,               -- relative to the service root
    PRIMARY KEY (codice, sezione, foglio, pf_num, tipo)
) WITHOUT ROWID;

CREATE TABLE IF NOT EXISTS utenti (
    email  TEXT PRIMARY KEY COLLATE NOCASE,
    hash   TEXT NOT NULL,
    attivo INTEGER NOT NULL DEFAULT 1,
    creato TEXT NOT NULL,
    nome   TEXT NOT NULL DEFAULT ''     -- the technician, as given on the registration page
);

CREATE TABLE IF NOT EXISTS rilasci (
    versione       TEXT PRIMARY KEY,
    percorsoremoto TEXT NOT NULL,
    fileremoto     TEXT NOT NULL,
    data           TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS schede_stampate (
    id        INTEGER PRIMARY KEY,
    punto     TEXT NOT NULL,
    utente    TEXT NOT NULL,
    ora       TEXT NOT NULL,
    indirizzo TEXT NOT NULL
);

-- Requests to replace or delete an image, until the keeper decides them.
CREATE TABLE IF NOT EXISTS richieste (
    id          INTEGER PRIMARY KEY,
    genere      TEXT NOT NULL,            -- 'sostituzione' or 'cancellazione'
    utente      TEXT NOT NULL,
    codice      TEXT NOT NULL,
    sezione     TEXT NOT NULL,
    foglio      TEXT NOT NULL,
    pf_num      INTEGER NOT NULL,
    tipo        INTEGER NOT NULL,         -- kind of image, as in immagini
    motivazione TEXT NOT NULL,
    file        TEXT NOT NULL DEFAULT '', -- the proposed image, relative to the service root
    ricevuta    TEXT NOT NULL,
    indirizzo   TEXT NOT NULL DEFAULT '',
    stato       TEXT NOT NULL DEFAULT 'in attesa', -- then 'accettata' or 'rifiutata'
    decisa      TEXT NOT NULL DEFAULT ''  -- time of the decision
);

-- Distances measured on the ground between two PF of a comune, registered by surveys. A pair is
-- kept once, its smaller (foglio, PF) first; the key serves a comune's pairs and a PF's pairs as
-- first end, the index its pairs as second end. Created when missing, as every table here.
CREATE TABLE IF NOT EXISTS distanze_misurate (
    codice       TEXT NOT NULL,           -- 4 characters
    sezione      TEXT NOT NULL,           -- '' or one letter
    foglio1      TEXT NOT NULL,           -- canonical sheet, as taf.foglio
    pf1          INTEGER NOT NULL,
    foglio2      TEXT NOT NULL,
    pf2          INTEGER NOT NULL,
    distanza     REAL NOT NULL,           -- horizontal, metres
    sqm          REAL,                    -- its mean square error, metres; NULL when unknown
    protocollo   TEXT NOT NULL,           -- of the survey that registered it
    data_rilievo TEXT NOT NULL,           -- YYYY-MM-DD
    PRIMARY KEY (codice, sezione, foglio1, pf1, foglio2, pf2),
    CHECK (foglio1 < foglio2 OR (foglio1 = foglio2 AND pf1 < pf2))
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS distanze_misurate_pf2
    ON distanze_misurate(codice, sezione, foglio2, pf2);

CREATE TABLE IF NOT EXISTS meta (
    chiave TEXT PRIMARY KEY,
    valore TEXT NOT NULL
);
)sql";

// Columns added after databases were already in use: (table, column, definition).
struct AddedColumn
{
    std::string_view table;
    std::string_view column;
    std::string_view definition;
};
// SQLite refuses ADD COLUMN ... NOT NULL without a non-null default, so each definition carries
// DEFAULT '' and existing rows take that value. utenti.nome is also in kSchema: new files get it
// from CREATE TABLE, older ones from here.
constexpr AddedColumn kAddedColumns[] = {
    {"utenti", "nome", "TEXT NOT NULL DEFAULT ''"},
    {"immagini", "utente", "TEXT NOT NULL DEFAULT ''"}, // who uploaded it ('' for generated ones)
    {"immagini", "caricato", "TEXT NOT NULL DEFAULT ''"},
};

// m_db is kept only for error messages; m_stmt belongs to this object and is finalized with it.
class SqliteStatement final : public Statement
{
public:
    SqliteStatement(sqlite3 *db, std::string_view sql);
    ~SqliteStatement() override;

    Statement &reset() override;
    Statement &bindNull(int index) override;
    bool step() override;
    bool isNull(int column) const override;
    std::string_view text(int column) const override;
    double real(int column) const override;
    long long integer(int column) const override;

protected:
    Statement &bindText(int index, std::string_view value) override;
    Statement &bindReal(int index, double value) override;
    Statement &bindInteger(int index, long long value) override;

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

} // namespace

SqliteStatement::SqliteStatement(sqlite3 *db, std::string_view sql) : m_db(db)
{
    // Passing the length means the view needs no terminating NUL. SQLITE_PREPARE_PERSISTENT tells
    // SQLite the statement will be kept and reused.
    if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                           &m_stmt, nullptr) != SQLITE_OK)
        throw DbError(std::string("SQL non valido: ") + sqlite3_errmsg(db));
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_stmt);
}

Statement &SqliteStatement::reset()
{
    // Rewinding alone keeps the old bindings. Clearing them sets every parameter back to NULL, so
    // a reuse that binds fewer parameters does not inherit the previous values.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    return *this;
}

Statement &SqliteStatement::bindText(int index, std::string_view value)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes now, so a view of a temporary is fine, as store
    // in TafImport passes with withoutLeadingZeros.
    sqlite3_bind_text(m_stmt, index, value.data(), static_cast<int>(value.size()),
                      SQLITE_TRANSIENT);
    return *this;
}

Statement &SqliteStatement::bindReal(int index, double value)
{
    sqlite3_bind_double(m_stmt, index, value);
    return *this;
}

Statement &SqliteStatement::bindInteger(int index, long long value)
{
    sqlite3_bind_int64(m_stmt, index, value);
    return *this;
}

Statement &SqliteStatement::bindNull(int index)
{
    sqlite3_bind_null(m_stmt, index);
    return *this;
}

bool SqliteStatement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The message is copied before the reset so it describes the failed step; the reset leaves the
    // statement ready to be bound and stepped again.
    const std::string message = sqlite3_errmsg(m_db);
    sqlite3_reset(m_stmt);
    throw DbError("errore del database: " + message);
}

bool SqliteStatement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

std::string_view SqliteStatement::text(int column) const
{
    // A NULL column gives a null pointer, returned as an empty view. The byte count is asked after
    // the text conversion, so it counts the converted text.
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    if (!p)
        return {};
    return {p, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column))};
}

double SqliteStatement::real(int column) const
{
    // SQLite reads NULL as 0.0 here and as 0 in integer, so callers test isNull when NULL matters.
    return sqlite3_column_double(m_stmt, column);
}

long long SqliteStatement::integer(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

SqliteDatabase::SqliteDatabase(const std::string &path)
{
    // With NOMUTEX, SQLite does not serialise access to the connection, so only one thread at a
    // time may use it.
    if (sqlite3_open_v2(path.c_str(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        // A failed open still returns a handle holding the message, except when memory runs out;
        // the handle is closed either way.
        const std::string message = m_db ? sqlite3_errmsg(m_db) : "memoria esaurita";
        sqlite3_close(m_db);
        throw DbError("impossibile aprire " + path + ": " + message);
    }
    // Waits up to 5000 ms for another connection's lock before reporting busy.
    sqlite3_busy_timeout(m_db, 5000);
    // WAL lets readers go on while one writer writes. With synchronous=NORMAL, a power loss may
    // lose the last commits but does not corrupt the file.
    exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
}

SqliteDatabase::~SqliteDatabase()
{
    // sqlite3_close refuses to close while prepared statements remain, so they go first.
    dropStatements();
    sqlite3_close(m_db);
}

void SqliteDatabase::exec(std::string_view sql)
{
    char *error = nullptr;
    // The copy adds the NUL that sqlite3_exec needs; sqlite3_exec runs every statement in the
    // text, which kSchema relies on.
    const std::string text(sql);
    if (sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "errore sconosciuto";
        sqlite3_free(error);
        throw DbError("errore del database: " + message);
    }
}

std::unique_ptr<Statement> SqliteDatabase::prepare(std::string_view sql)
{
    return std::make_unique<SqliteStatement>(m_db, sql);
}

void SqliteDatabase::createSchema()
{
    // The tables must exist before addMissingColumns looks up their columns.
    exec(kSchema);
    addMissingColumns();
}

void SqliteDatabase::addMissingColumns()
{
    // In a write transaction: two processes opening an old database add each column once.
    Transaction transaction(*this);
    for (const AddedColumn &added : kAddedColumns) {
        // A row comes back only when the column exists. Example: an old file whose utenti lacks
        // nome gives no row, step answers false, and the loop adds nome with its DEFAULT ''.
        Statement &q = prepared("SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2");
        q.bind(1, added.table).bind(2, added.column);
        const bool present = q.step();
        q.reset();
        // The names are spliced into the text because SQLite cannot bind identifiers; they come
        // only from kAddedColumns.
        if (!present)
            exec("ALTER TABLE " + std::string(added.table) + " ADD COLUMN " +
                 std::string(added.column) + " " + std::string(added.definition));
    }
    transaction.commit();
}

int SqliteDatabase::changes() const
{
    return sqlite3_changes(m_db);
}

void SqliteDatabase::afterBulkLoad()
{
    // TRUNCATE copies the whole WAL into the database and empties the WAL file, so a large load
    // leaves no large -wal file beside it.
    exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

void SqliteDatabase::beginWrite()
{
    // IMMEDIATE takes the write lock at once; a plain BEGIN would take it at the first write and
    // could then fail with busy partway through.
    exec("BEGIN IMMEDIATE");
}

} // namespace tafserver
