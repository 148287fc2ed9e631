#include "storage/AnswerCache.h"

#include "common/Gzip.h"
#include "storage/Database.h"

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
    return it == m_answers.end() ? CachedAnswer{} : it->second;
}

CachedAnswer AnswerCache::insert(const std::string &key, long long generation,
                                 const std::string &answer)
{
    const CachedAnswer made{std::make_shared<const std::string>(answer), smallerGzip(answer)};
    const std::size_t size = sizeOf(made);
    const std::lock_guard lock(m_mutex);
    if (generation < m_generation)
        return made; // built from data already superseded
    if (generation != m_generation || m_bytes + size > m_maxBytes) {
        m_answers.clear();
        m_bytes = 0;
        m_generation = generation;
    }
    if (size > m_maxBytes)
        return made;
    auto &slot = m_answers[key];
    if (slot.plain)
        m_bytes -= sizeOf(slot);
    slot = made;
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
    Statement &q =
        db.prepared("SELECT CAST(valore AS INTEGER) FROM meta WHERE chiave = 'generazione'");
    const long long generation = q.step() ? q.integer(0) : 0;
    q.reset();
    return generation;
}

void bumpDataGeneration(Database &db)
{
    db.prepared("INSERT INTO meta(chiave, valore) VALUES ('generazione', '1') "
                "ON CONFLICT(chiave) DO UPDATE SET valore = CAST(meta.valore AS INTEGER) + 1")
        .run();
}

} // namespace tafserver
