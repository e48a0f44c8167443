// libFuzzer harness for the parameter set loader: any bytes as a set file. Whatever the file,
// loading returns (no exception, no crash), a refusal carries its message, and an accepted set
// gives compare rows and a restore plan that write only what the page's editors can write.
#include "SetFuzzPage.hpp"

#include "gui/sets/SetCompare.hpp"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

using namespace vetla::gui::sets;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto page = fuzzing::fuzzPage();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const LoadedSet loaded = loadSetText(text, page, fuzzing::fuzzDevice());
    if (!loaded.accepted()) {
        if (loaded.message.empty()) {
            std::abort();
        }
        return 0;
    }
    const std::vector<std::optional<std::uint16_t>> deviceWords(page.size(), std::uint16_t{1});
    const auto rows = compareRows(loaded.set, page, deviceWords);
    const auto plan = restorePlan(rows, std::vector<bool>(rows.size(), true), page);
    for (const PlannedWrite& write : plan) {
        if (write.parameter >= page.size() || !inRange(page[write.parameter], write.value)) {
            std::abort();
        }
    }
    return 0;
}
