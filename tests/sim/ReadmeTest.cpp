// The README's section on the simulated converter names every option and every control command
// of korvant-sim, read from the same tables as its parser and its help, so a new one cannot stay
// undocumented.
#include "Control.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace vetla::sim::test {
namespace {

// The README's section "## The simulated converter", up to the next section.
std::string simulatorSection()
{
    std::ifstream file(KORVANT_README);
    std::string section;
    bool inside = false;
    for (std::string line; std::getline(file, line);) {
        if (line.starts_with("## ")) {
            if (inside) {
                break;
            }
            inside = line == "## The simulated converter";
        } else if (inside) {
            section += line + "\n";
        }
    }
    return section;
}

// Every word of the text's code spans (`...`): "`refuse ID [CODE]|off`" names refuse, and
// "`--corrupt RATE --seed N`" names both options.
std::set<std::string, std::less<>> codeWords(const std::string& text)
{
    std::set<std::string, std::less<>> words;
    for (std::size_t open = text.find('`'); open != std::string::npos;) {
        const std::size_t close = text.find('`', open + 1);
        if (close == std::string::npos) {
            break;
        }
        std::istringstream span(text.substr(open + 1, close - open - 1));
        for (std::string word; span >> word;) {
            words.insert(word);
        }
        open = text.find('`', close + 1);
    }
    return words;
}

TEST(SimReadme, NamesEveryOptionAndEveryControlCommand)
{
    const std::string section = simulatorSection();
    ASSERT_FALSE(section.empty()) << KORVANT_README << " has no section '## The simulated converter'";
    const auto named = codeWords(section);
    for (const OptionRow& row : commandLineOptions()) {
        EXPECT_TRUE(named.contains(row.name)) << "option " << row.name << " is missing in the README";
    }
    for (const CommandRow& row : controlCommands()) {
        EXPECT_TRUE(named.contains(row.name)) << "command " << row.name << " is missing in the README";
    }
}

} // namespace
} // namespace vetla::sim::test
