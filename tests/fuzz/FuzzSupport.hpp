// What both fuzz harnesses and both seed writers share: the abort on a broken invariant, and
// writing one seed input into the corpus folder.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

namespace vetla::fuzzing {

// The fuzzer treats the abort as a crash and keeps the input that caused it.
[[noreturn]] inline void violated(const char* invariant)
{
    std::fprintf(stderr, "invariant violated: %s\n", invariant);
    std::abort();
}

inline void require(bool holds, const char* invariant)
{
    if (!holds) {
        violated(invariant);
    }
}

inline bool writeSeed(const std::string& folder, const char* name, std::span<const std::uint8_t> input)
{
    const std::string path = folder + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "could not write seed %s into %s\n", name, folder.c_str());
        return false;
    }
    const bool written = std::fwrite(input.data(), 1, input.size(), file) == input.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        std::fprintf(stderr, "could not write seed %s into %s\n", name, folder.c_str());
    }
    return written && closed;
}

} // namespace vetla::fuzzing
