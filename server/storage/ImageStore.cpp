/*
 * Builds image paths under immagini/, writes files by way of a temporary beside the target
 * followed by a rename, and removes what a crash left behind. Temporary names carry the process
 * id, this machine's name and a counter. That lets sweepUnfinishedImages remove only the
 * temporaries of dead local processes. Every other file is kept only if an image row names its
 * path, with the rows read inside the same write transaction as the removals.
 */
#include "storage/ImageStore.h"

#include "storage/Database.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>
#include <unordered_set>

namespace tafserver {
namespace {

// This machine, as the temporary files of its processes name it.
const std::string &hostName()
{
    // Computed once. A failed or empty name becomes localhost. '/' would split the path and '@'
    // opens the machine part of a temporary's name, so both become '_'.
    static const std::string name = [] {
        char buffer[256] = {};
        if (::gethostname(buffer, sizeof buffer - 1) != 0 || !buffer[0])
            return std::string("localhost");
        std::string text(buffer);
        for (char &c : text)
            if (c == '/' || c == '@')
                c = '_';
        return text;
    }();
    return name;
}

} // namespace

std::string_view kindSuffix(int kind)
{
    // kind indexes the table directly, so it must lie in 0 to kImageKinds-1.
    static constexpr std::string_view suffixes[kImageKinds] = {"planim", "altim", "emp", "infoaus"};
    return suffixes[kind];
}

std::string imagePath(std::string_view comune, std::string_view foglio, int pf, int kind,
                      std::string_view extension)
{
    char number[8];
    // pf 5 becomes "05", giving names such as 05_planim.png.
    std::snprintf(number, sizeof number, "%02d", pf);
    std::string path = "immagini/";
    path += comune;
    path += '/';
    path += foglio;
    path += '/';
    path += number;
    path += '_';
    path += kindSuffix(kind);
    path += '.';
    path += extension;
    return path;
}

std::filesystem::path writeTemporary(const std::filesystem::path &root, const std::string &relative,
                                     std::string_view bytes, bool durable)
{
    // pid, host and this counter keep temporary names distinct across threads, processes and
    // machines sharing the folder. O_EXCL refuses a name that already exists instead of writing
    // into it.
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path target = root / relative;
    std::error_code ec;
    std::filesystem::create_directories(target.parent_path(), ec);
    if (ec)
        throw std::runtime_error("impossibile creare " + target.parent_path().string());
    const std::filesystem::path temporary = target.string() + ".tmp" + std::to_string(getpid()) +
                                            "@" + hostName() + "-" + std::to_string(counter++);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("impossibile scrivere " + temporary.string());
    std::size_t written = 0;
    // write may store fewer bytes than asked, hence the loop. An error or a zero return stops it,
    // and the short count fails below.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0)
            break;
        written += static_cast<std::size_t>(n);
    }
    // fsync runs only when durable. The descriptor is closed either way, and a failed temporary is
    // unlinked before throwing.
    const bool ok = written == bytes.size() && (!durable || ::fsync(fd) == 0);
    ::close(fd);
    if (!ok) {
        ::unlink(temporary.c_str());
        throw std::runtime_error("impossibile scrivere " + target.string());
    }
    return temporary;
}

void moveIntoPlace(const std::filesystem::path &temporary, const std::filesystem::path &root,
                   const std::string &relative)
{
    const std::filesystem::path target = root / relative;
    // rename replaces an existing target in one step, so readers see either the old file or the
    // new one. On failure the temporary is removed.
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        throw std::runtime_error("impossibile scrivere " + target.string());
    }
}

void writeFileAtomically(const std::filesystem::path &root, const std::string &relative,
                         std::string_view bytes, bool durable)
{
    moveIntoPlace(writeTemporary(root, relative, bytes, durable), root, relative);
}

namespace {

// "05_planim.png.tmp1234@node-a-7": whether process 1234 of this machine is gone. The folder may
// be shared by nodes on other machines, whose processes cannot be asked: theirs stay (their own
// node sweeps them when it starts again). Older names carry no machine: this one's.
bool temporaryOfDeadProcess(const std::string &name)
{
    // rfind takes the last ".tmp", so the number read is the pid writeTemporary appended. Example:
    // in ".tmp1234@node-a-7" the pid is 1234 and the host is the text between '@' and the last
    // '-', here "node-a".
    const std::size_t mark = name.rfind(".tmp");
    if (mark == std::string::npos)
        return false;
    char *end = nullptr;
    const long pid = std::strtol(name.c_str() + mark + 4, &end, 10);
    if (*end == '@') {
        const std::size_t dash = name.rfind('-');
        const std::size_t at = std::size_t(end - name.c_str());
        if (dash == std::string::npos || dash < at ||
            name.substr(at + 1, dash - at - 1) != hostName())
            return false;
    }
    // Signal 0 only tests whether the process exists. Only ESRCH counts as dead; a live process
    // owned by someone else (EPERM) keeps its file, and this process's own files are never taken.
    return pid > 0 && pid != getpid() && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

} // namespace

int sweepUnfinishedImages(Database &db, const std::filesystem::path &root)
{
    const std::filesystem::path folder = root / "immagini";
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
        return 0;
    Transaction transaction(db);
    std::unordered_set<std::string> named;
    // Rows are compared below with each file's path relative to root in generic form, as imagePath
    // builds them.
    Statement &q = db.prepared("SELECT percorso FROM immagini");
    while (q.step())
        named.insert(std::string(q.text(0)));
    int removed = 0;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        const std::string name = it->path().filename().string();
        // Any name containing ".tmp" counts as a temporary and is removed only when its process is
        // proved dead. Other files go when no row names them.
        const bool temporary = name.find(".tmp") != std::string::npos;
        const std::string relative = it->path().lexically_relative(root).generic_string();
        if ((temporary && temporaryOfDeadProcess(name)) ||
            (!temporary && named.count(relative) == 0)) {
            // Errors land in ec rather than throwing, and an iterator error ends the walk.
            std::filesystem::remove(it->path(), ec);
            ++removed;
        }
    }
    transaction.commit();
    return removed;
}

} // namespace tafserver
