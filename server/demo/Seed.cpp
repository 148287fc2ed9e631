/*
 * Builds or refreshes a database. It creates the schema, clears images left by an interrupted run,
 * upserts the comuni and sections read from two bundled CSV resources, records a release and adds
 * the demo account if it is missing. Unless the scope is Comuni, seedArchive writes TAF files for
 * the chosen comuni into a scratch folder and imports them. It then writes their origins and
 * service notes in one transaction, adds measured distances and images, and deletes the folder.
 * Upserts and existence checks let seeding run again over the same database, and the load date
 * stamp and afterBulkLoad run last, after every write.
 */
#include "demo/Seed.h"

#include "demo/DemoArchive.h"
#include "demo/DemoDistances.h"
#include "demo/DemoImages.h"
#include "storage/AnswerCache.h"
#include "storage/Auth.h"
#include "storage/Database.h"
#include "storage/ImageStore.h"
#include "storage/TafImport.h"

#include <QFile>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <ostream>
#include <stdexcept>

#ifndef TAFSERVER_VERSION
#define TAFSERVER_VERSION "0.0.0"
#endif

namespace tafserver {
namespace {

// The first line is a header and blank lines are skipped. Any other line must split on ';' into
// exactly four cells, or the exception stops the whole seed and names the offending line.
std::vector<ComuneRow> readComuni(const char *resource)
{
    QFile file(QString::fromLatin1(resource));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(std::string("dati mancanti: ") + resource);
    std::vector<ComuneRow> rows;
    bool header = true;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (header || line.isEmpty()) {
            header = false;
            continue;
        }
        const QList<QByteArray> cells = line.split(';');
        if (cells.size() != 4)
            throw std::runtime_error(std::string("riga non valida in ") + resource + ": " +
                                     line.toStdString());
        rows.push_back({cells[1].toStdString(), cells[0].toStdString(), cells[2].toStdString(),
                        cells[3].toStdString()});
    }
    return rows;
}

// Upserts on codice, so a rerun over a filled database overwrites name, province and region for a
// repeated code instead of failing.
void storeComuni(Database &db, const std::vector<ComuneRow> &rows)
{
    for (const ComuneRow &c : rows)
        db.prepared("INSERT INTO comuni(codice, nome, provincia, regione) VALUES (?1, ?2, ?3, ?4) "
                    "ON CONFLICT(codice) DO UPDATE SET nome = excluded.nome, "
                    "provincia = excluded.provincia, regione = excluded.regione")
            .bind(1, c.codice)
            .bind(2, c.nome)
            .bind(3, c.provincia)
            .bind(4, c.regione)
            .run();
}

// The date is today's in UTC as YYYY-MM-DD. Because of DO NOTHING, a version already recorded
// keeps its first date and file name.
void storeRelease(Database &db)
{
    const std::time_t now = std::time(nullptr);
    char today[16];
    std::strftime(today, sizeof today, "%Y-%m-%d", std::gmtime(&now));
    const std::string version = TAFSERVER_VERSION;
    db.prepared("INSERT INTO rilasci(versione, percorsoremoto, fileremoto, data) "
                "VALUES (?1, 'aggiornamenti/', ?2, ?3) ON CONFLICT(versione) DO NOTHING")
        .bind(1, version)
        .bind(2, "TavixSetup-" + version + ".exe")
        .bind(3, today)
        .run();
}

// Notes are the service's own remarks, not part of the TAF record. The last character of a
// code is a digit: 48 plus it is its character code.
void annotate(Database &db, const std::string &code)
{
    // Worked case: pf_num 5, characters 2 and 3 of foglio reading 12, and last code digit 3 give
    // 185 + 132 + 48 + 3 = 368, and 368 % 23 = 0, so the first note. Only rows whose note is still
    // empty are touched, so a rerun keeps existing notes. The first four characters of the code
    // match codice, and the rest, which is empty for a four-character code, matches sezione.
    db.prepared(R"sql(
        UPDATE taf SET annotazioni = CASE (pf_num * 37 + CAST(substr(foglio, 2, 2) AS INTEGER) * 11
                                           + 48 + CAST(substr(codice, 4, 1) AS INTEGER)) % 23
            WHEN 0 THEN 'PF non più materializzato: usare il PF di origine'
            WHEN 1 THEN 'Materializzazione ricostruita dopo lavori stradali'
            WHEN 2 THEN 'Accesso da proprietà privata, chiedere il permesso'
            ELSE '' END
        WHERE codice = ?1 AND sezione = ?2 AND annotazioni = '')sql")
        .bind(1, code.substr(0, 4))
        .bind(2, code.substr(4))
        .run();
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Measured distances for the comuni of the demo provinces, as the images.
template <typename InDemo>
void seedDistances(Database &db, const std::vector<ComuneRow> &chosen, const InDemo &inDemo,
                   const std::filesystem::path &folder, std::ostream &log)
{
    // Even with scope All, only comuni of the demo provinces get distances. The scratch folder is
    // handed on, and the caller removes it only after this returns.
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::string> codes;
    for (const ComuneRow &c : chosen)
        if (inDemo(c))
            codes.push_back(c.codice);
    const long pairs = seedDemoDistances(db, codes, folder, log);
    log << "distanze misurate: " << pairs << " coppie, " << secondsSince(start) << " s\n";
}

void seedArchive(Database &db, const std::filesystem::path &root, SeedScope scope,
                 const std::vector<ComuneRow> &comuni, std::ostream &log)
{
    const auto &demo = demoProvinces();
    // Membership is decided by the province name alone.
    const auto inDemo = [&](const ComuneRow &c) {
        return std::find(demo.begin(), demo.end(), c.provincia) != demo.end();
    };
    std::vector<ComuneRow> chosen;
    // With scope All every row is kept; otherwise only comuni and sections of the demo provinces
    // are kept.
    for (const ComuneRow &c : comuni)
        if (scope == SeedScope::All || inDemo(c))
            chosen.push_back(c);

    // The TAF files live only in this scratch folder under root, which is deleted once distances
    // are seeded.
    const std::filesystem::path folder = root / "taf-generati";
    std::filesystem::create_directories(folder);
    const auto start = std::chrono::steady_clock::now();
    // Every timing logged below is measured from this start, so the seconds are cumulative.
    const DemoArchive archive = writeDemoArchive(chosen, folder);
    log << "file TAF generati in " << secondsSince(start) << " s\n";
    long loaded = 0;
    for (const auto &file : archive.files) {
        const ImportResult result = importTafFile(db, file.string(), log);
        loaded += result.loaded;
    }

    // Origins and notes share one transaction with the data generation bump. annotate has to
    // follow the import because it updates the taf rows the import just loaded.
    Transaction transaction(db);
    for (const auto &[code, origin] : archive.origini) {
        db.prepared("INSERT INTO origini(codice, origine) VALUES (?1, ?2) "
                    "ON CONFLICT(codice) DO UPDATE SET origine = excluded.origine")
            .bind(1, code)
            .bind(2, origin)
            .run();
        annotate(db, code);
    }
    bumpDataGeneration(db);
    transaction.commit();
    log << "archivio: " << loaded << " record TAF di " << archive.codes.size() << " comuni, "
        << secondsSince(start) << " s\n";
    seedDistances(db, chosen, inDemo, folder, log);
    std::filesystem::remove_all(folder);

    // Images for the chief towns and the sections of the demo provinces.
    std::vector<std::string> pictured;
    // Chief towns are the comuni named after their province; five-character codes are the
    // sections.
    for (const ComuneRow &c : chosen)
        if (inDemo(c) && (c.nome == c.provincia || c.codice.size() == 5))
            pictured.push_back(c.codice);
    log << "immagini: " << generateDemoImages(db, root, pictured) << ", " << secondsSince(start)
        << " s\n";
}

} // namespace

void seedDatabase(Database &db, const std::filesystem::path &root, SeedScope scope,
                  std::ostream &log)
{
    const auto start = std::chrono::steady_clock::now();
    db.createSchema();
    sweepUnfinishedImages(db, root); // what an interrupted seed or upload left
    const std::vector<ComuneRow> comuni = readComuni(":/data/comuni.csv");
    std::vector<ComuneRow> sezioni = readComuni(":/data/sezioni.csv");
    {
        // The reference tables and the release row are written in one transaction.
        Transaction transaction(db);
        storeComuni(db, comuni);
        storeComuni(db, sezioni);
        storeRelease(db);
        transaction.commit();
    }
    // One step tells whether the account exists. The reset leaves the statement ready to be bound
    // again, and the account is added only when no row matched, so a rerun does not duplicate it.
    Statement &existing = db.prepared("SELECT 1 FROM utenti WHERE email = ?1");
    existing.bind(1, kDemoUser);
    const bool hasDemoUser = existing.step();
    existing.reset();
    if (!hasDemoUser)
        addUser(db, kDemoUser, kDemoPassword);
    log << "comuni: " << comuni.size() << " e " << sezioni.size() << " sezioni\n";

    if (scope != SeedScope::Comuni) {
        // Sections are appended to the comuni so that the archive covers both. With scope Demo,
        // the province filter inside seedArchive still applies.
        std::vector<ComuneRow> all = comuni;
        all.insert(all.end(), sezioni.begin(), sezioni.end());
        seedArchive(db, root, scope, all, log);
    }
    // Runs for every scope, after all writes including the archive.
    stampLoadDate(db);
    db.afterBulkLoad();
    log << "fatto in " << secondsSince(start) << " s\n";
}

} // namespace tafserver
