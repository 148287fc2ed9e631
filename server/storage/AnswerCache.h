#pragma once
// Finished answers kept in memory, for the heavy selections (a whole comune is a megabyte of
// packet). Every write to the archive bumps a generation number stored in the database, also
// when it comes from another process (import-taf); an answer is only reused within the
// generation it was built in.

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace tafserver {

class Database;

// An answer and its gzip form, made once when it is cached (empty when it would not be smaller).
struct CachedAnswer
{
    std::shared_ptr<const std::string> plain; // null: not cached
    std::shared_ptr<const std::string> gzip;
};

class AnswerCache
{
public:
    explicit AnswerCache(std::size_t maxBytes) : m_maxBytes(maxBytes) {}

    CachedAnswer find(const std::string &key, long long generation);
    // Compresses the answer (outside the lock) and keeps both forms; when full, the oldest
    // answers make room, one by one, so no single request pays for emptying the whole cache.
    CachedAnswer insert(const std::string &key, long long generation, std::string answer);

private:
    struct Entry
    {
        CachedAnswer answer;
        std::list<std::string>::iterator place; // in m_order
    };
    // Takes an entry out; its answer goes to `freed`, released after the lock.
    void remove(std::unordered_map<std::string, Entry>::iterator it,
                std::vector<CachedAnswer> &freed);

    std::mutex m_mutex;
    std::size_t m_maxBytes;
    std::size_t m_bytes = 0;
    long long m_generation = -1;
    std::unordered_map<std::string, Entry> m_answers;
    std::list<std::string> m_order; // oldest first
};

AnswerCache &answerCache();

// The archive's generation as one row and column (none before the first write: 0).
inline constexpr const char *kReadGenerationSql =
    "SELECT CAST(valore AS INTEGER) FROM meta WHERE chiave = 'generazione'";

long long dataGeneration(Database &db);
// Call inside the transaction of every write that changes what a selection answers.
void bumpDataGeneration(Database &db);

} // namespace tafserver
