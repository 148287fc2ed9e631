// A plain driver for the fuzz targets, for compilers without libFuzzer: replays every file of
// the given corpus folders through LLVMFuzzerTestOneInput, then, for TAVIX_FUZZ_SECONDS
// (default 0), feeds it random mutations of the corpus (seeded by TAVIX_FUZZ_SEED). Built with
// the sanitizers, a fault aborts with its report; the input is then written to fuzz-failure.bin.
// libFuzzer (fuzz/README.md) is the tool for long runs.

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);
// Present when built with a sanitizer: called before it ends the process.
extern "C" [[gnu::weak]] void __sanitizer_set_death_callback(void (*callback)());

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes readFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The input running, written out only when the process dies on it.
const std::vector<std::uint8_t> *current = nullptr;

void writeCurrent()
{
    if (!current)
        return;
    const int fd = ::open("fuzz-failure.bin", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return;
    if (::write(fd, current->data(), current->size()) < 0) {
    }
    ::close(fd);
}

void onFatalSignal(int signal)
{
    writeCurrent();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void remember(const Bytes &input)
{
    current = &input;
}

void run(const Bytes &input)
{
    LLVMFuzzerTestOneInput(input.data(), input.size());
}

Bytes mutate(const std::vector<Bytes> &corpus, std::mt19937_64 &random)
{
    Bytes out = corpus[random() % corpus.size()];
    const int steps = 1 + int(random() % 8);
    for (int s = 0; s < steps; ++s) {
        const std::size_t at = out.empty() ? 0 : random() % out.size();
        switch (random() % 6) {
        case 0: // flip a bit
            if (!out.empty())
                out[at] ^= std::uint8_t(1u << (random() % 8));
            break;
        case 1: // an interesting byte
            if (!out.empty()) {
                static const std::uint8_t bytes[] = {0,   0xFF, 0x7F, 0x80, '"', '\'', '<',  '>',
                                                     '&', ',',  ';',  '=',  '/', ' ',  '\r', '\n'};
                out[at] = bytes[random() % sizeof bytes];
            }
            break;
        case 2: // drop a run
            if (!out.empty())
                out.erase(out.begin() + long(at),
                          out.begin() + long(std::min(out.size(), at + 1 + random() % 16)));
            break;
        case 3: { // copy a run of another input here
            const Bytes &other = corpus[random() % corpus.size()];
            if (other.empty())
                break;
            const std::size_t from = random() % other.size();
            const std::size_t n = std::min<std::size_t>(other.size() - from, 1 + random() % 64);
            out.insert(out.begin() + long(at), other.begin() + long(from),
                       other.begin() + long(from + n));
            break;
        }
        case 4: // repeat a run
            if (!out.empty() && out.size() < 1 << 16) {
                const std::size_t n = std::min<std::size_t>(out.size() - at, 1 + random() % 32);
                const Bytes run(out.begin() + long(at), out.begin() + long(at + n));
                for (int k = int(random() % 8); k >= 0; --k)
                    out.insert(out.begin() + long(at), run.begin(), run.end());
            }
            break;
        default: // cut the end
            out.resize(at);
            break;
        }
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    if (__sanitizer_set_death_callback)
        __sanitizer_set_death_callback(writeCurrent);
    for (int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        std::signal(signal, onFatalSignal);
    std::vector<Bytes> corpus;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path path(argv[i]);
        if (std::filesystem::is_directory(path)) {
            for (const auto &entry : std::filesystem::recursive_directory_iterator(path))
                if (entry.is_regular_file())
                    corpus.push_back(readFile(entry.path()));
        } else {
            corpus.push_back(readFile(path));
        }
    }
    for (const Bytes &input : corpus) {
        remember(input);
        run(input);
    }
    current = nullptr;
    std::printf("replayed %zu inputs\n", corpus.size());

    const char *secondsText = std::getenv("TAVIX_FUZZ_SECONDS");
    const double seconds = secondsText ? std::atof(secondsText) : 0;
    if (seconds <= 0 || corpus.empty())
        return 0;
    const char *seedText = std::getenv("TAVIX_FUZZ_SEED");
    std::mt19937_64 random(seedText ? std::strtoull(seedText, nullptr, 10) : 1);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long runs = 0;
    while (std::chrono::steady_clock::now() < end) {
        const Bytes input = mutate(corpus, random);
        remember(input);
        run(input);
        ++runs;
    }
    current = nullptr;
    std::printf("ran %ld mutated inputs in %.0f s\n", runs, seconds);
    return 0;
}
