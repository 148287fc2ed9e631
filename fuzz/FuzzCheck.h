#pragma once
// A property that every input must keep; a broken one aborts, which the fuzzer reports as a
// crash with the input.

#include <cstdio>
#include <cstdlib>

inline void fuzzCheck(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}
