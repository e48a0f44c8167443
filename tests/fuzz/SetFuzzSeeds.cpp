// Writes the set fuzzer's seed corpus into the folder given as the only argument: a set as the
// program saves it, one with a value outside the editor's range, and a few broken ones.
#include "SetFuzzPage.hpp"

#include <cstdio>
#include <string>
#include <vector>

using namespace vetla::gui::sets;

namespace {

bool write(const std::string& path, const std::string& text)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        return 2;
    }
    const std::string folder = argv[1];
    const auto page = fuzzing::fuzzPage();
    ParameterSet set{fuzzing::fuzzDevice(), "2026-12-16_00:30:00", {}};
    for (const ParameterDefinition& definition : page) {
        set.entries.push_back(entryFor(definition, 25));
    }
    const std::string good = setFileText(set);
    set.entries[2] = entryFor(page[2], 212);
    const std::vector<std::string> seeds = {good, setFileText(set), good.substr(0, good.size() / 2), good + "{}",
        "[[[[[[[[[[]]]]]]]]]]", "{\"format\": \"korvant-parameter-set\", \"schemaVersion\": 1e999}"};
    for (std::size_t index = 0; index < seeds.size(); ++index) {
        if (!write(folder + "/seed-" + std::to_string(index), seeds[index])) {
            return 1;
        }
    }
    return 0;
}
