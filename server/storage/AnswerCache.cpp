#include "storage/AnswerCache.h"

#include "common/Gzip.h"
#include "storage/Database.h"
#include "storage/HeardGeneration.h"

#include <iterator>

namespace tafserver {

namespace {

// The budget counts the plain answers: a gzip form is kept only when smaller, so the memory
// held stays under twice the budget (about 1.15 times for packets).
std::size_t sizeOf(const CachedAnswer &answer)
{
    return answer.plain->size();
}

std::shared_ptr<const std::string> smallerGzip(const std::string &answer)
{
    std::string packed = gzipped(answer);
    if (packed.size() >= answer.size())
        packed.clear();
    return std::make_shared<const std::string>(std::move(packed));
}

} // namespace

CachedAnswer AnswerCache::find(const std::string &key, long long generation)
{
    const std::lock_guard lock(m_mutex);
    if (generation != m_generation)
        return {};
    const auto it = m_answers.find(key);
    return it == m_answers.end() ? CachedAnswer{} : it->second.answer;
}

void AnswerCache::remove(std::unordered_map<std::string, Entry>::iterator it,
                         std::vector<CachedAnswer> &freed)
{
    m_bytes -= sizeOf(it->second.answer);
    freed.push_back(std::move(it->second.answer));
    m_order.erase(it->second.place);
    m_answers.erase(it);
}

CachedAnswer AnswerCache::insert(const std::string &key, long long generation, std::string answer)
{
    // Kept at its size: a packet grown by appends has up to twice that in capacity, which the
    // budget would not see.
    answer.shrink_to_fit();
    std::shared_ptr<const std::string> gzip = smallerGzip(answer);
    const CachedAnswer made{std::make_shared<const std::string>(std::move(answer)),
                            std::move(gzip)};
    const std::size_t size = sizeOf(made);
    // Answers let go are freed after the lock is released: a full cache is tens of megabytes.
    std::vector<CachedAnswer> freed;
    std::unordered_map<std::string, Entry> superseded;
    const std::lock_guard lock(m_mutex);
    if (generation < m_generation)
        return made; // built from data already superseded
    if (generation != m_generation) {
        superseded.swap(m_answers);
        m_order.clear();
        m_bytes = 0;
        m_generation = generation;
    }
    if (const auto it = m_answers.find(key); it != m_answers.end())
        remove(it, freed);
    if (size > m_maxBytes)
        return made;
    while (m_bytes + size > m_maxBytes)
        remove(m_answers.find(m_order.front()), freed);
    m_order.push_back(key);
    m_answers.emplace(key, Entry{made, std::prev(m_order.end())});
    m_bytes += size;
    return made;
}

AnswerCache &answerCache()
{
    static AnswerCache cache(64 * 1024 * 1024);
    return cache;
}

long long dataGeneration(Database &db)
{
    if (const HeardGeneration *heard = heardGeneration())
        if (const auto generation = heard->current(HeardGeneration::Clock::now()))
            return *generation;
    Statement &q = db.prepared(kReadGenerationSql);
    const long long generation = q.step() ? q.integer(0) : 0;
    q.reset();
    return generation;
}

void bumpDataGeneration(Database &db)
{
    Statement &q =
        db.prepared("INSERT INTO meta(chiave, valore) VALUES ('generazione', '1') "
                    "ON CONFLICT(chiave) DO UPDATE SET valore = CAST(meta.valore AS INTEGER) + 1 "
                    "RETURNING CAST(valore AS INTEGER)");
    const long long generation = q.step() ? q.integer(0) : 0;
    q.reset();
    // This node reads the database until it hears of its own write.
    if (HeardGeneration *heard = heardGeneration())
        heard->written(generation, HeardGeneration::Clock::now());
}

} // namespace tafserver
