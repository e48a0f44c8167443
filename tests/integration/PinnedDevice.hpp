// A simulated device whose every polled register reads fixed words, and the texts the Values
// and Statices boxes show for them: "name #index: text [unit]" as EndToEnd::shownTexts() gives
// them. Most values differ from each other, so an answer shown in another box than its own
// stands out.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace vetla::test {

// Pins for every polled live register of the simulator, with the texts they give.
inline const std::vector<std::string> pinnedValues{"--pin", "5=1234", "--pin", "10=0", "--pin", "11=2314", "--pin",
    "12=0", "--pin", "14=65336", "--pin", "16=5001", "--pin", "59=950", "--pin", "78=17", "--pin", "34=0,0", "--pin",
    "36=0,10", "--pin", "24=1,0", "--pin", "26=3971", "--pin", "28=3849", "--pin", "30=201", "--pin", "58=235", "--pin",
    "57=120", "--pin", "56=0", "--pin", "60=0,3725", "--pin", "33=11", "--pin", "77=50", "--version", "@V 2.1"};

inline const std::map<std::string, std::string> pinnedTexts{
    {"AC Power #0", "-200 [W]"},
    {"AC Current #1", "12.34 [A]"},
    {"AC Voltage #2", "231.4 [V]"}, // phase B, the only one with a reading
    {"Frequency #3", "50.01 [Hz]"},
    {"PMAX #4", "23.5 [W]"},
    {"DC Power (est.) #5", "3849 [W]"},
    {"DC Voltage #6", "397.1 [V]"},
    {"Energy #7", "65536 [Wh]"},
    {"Temp #8",
        "23.5 [\xC2\xB0"
        "C]"},
    {"Op.State #9", "11 []"},
    {"Op.State #10", "FRT []"},
    {"Time #11", "01h:02m:05s []"},
    {"Tnightoff #12", "120 [s]"},
    {"Startdelay #13", "0 [s]"},
    {"cosPHI - Target #14", "1.000 []"}, // the simulator's set point 1000 with scale factor -3
    {"cosPHI #15", "0.950 []"},
    {"DAC #16", "17 []"},
    {"SW-Version", "@V 2.1 []"},
    {"Production Date", "15.03.2024 []"}, // the simulator's factory values
    {"Reduction", " 50 [%]"},
    {"Module Power", "2500 [W]"}, // 25 modules
    {"BOM", "7 []"},
};

} // namespace vetla::test
