// Registers, live values and commands of the simulated converter.
#include "DeviceState.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vetla::sim {

namespace {

constexpr double microsecondsPerSecond = 1'000'000.0;
// Charge falls by AC watts times simulated hours divided by this, so 1000 W drawn for one
// simulated hour takes 0.1 off stateOfCharge.
constexpr double batteryCapacityWattHours = 10'000.0;
// Register 28 shows the DC-side power. Feeding divides AC power by this and charging multiplies by
// it, so 965 W fed shows 1000 W on the DC side.
constexpr double inverterEfficiency = 0.965;

// A run of write-only ids whose values are read back through another run of ids.
struct WriteRun {
    RegisterId firstWrite;
    RegisterId lastWrite;
    RegisterId firstRead;
};

// readIdOfWrite maps a write id to the read id at the same offset in its run. For example, write
// id 118 lies in 116..121 and maps to 46 + 2 = 48.
constexpr std::array<WriteRun, 8> writeRuns{{
    {114, 114, 45},  // UMAX_ext
    {115, 115, 44},  // UMIN_ext
    {116, 121, 46},  // UDCSTART, USOLBAT, usolbaterr, (49), UDCLOW, UDCHIGH
    {122, 129, 96},  // wind curve voltages 0..7
    {130, 137, 104}, // wind curve voltages 8..15
    {138, 140, 154}, // external-input constant-voltage curve
    {167, 174, 80},  // wind curve powers 0..7
    {175, 182, 88},  // wind curve powers 8..15
}};

// Accepted word range of a parameter, by the id it is read through.
struct ValueRange {
    std::uint16_t lowest;
    std::uint16_t highest;
};

// The range is looked up by the read id, so a write id from writeRuns is checked against the
// parameter it lands in. Both bounds are inclusive, and an id not listed here accepts any word.
ValueRange acceptedRange(RegisterId readId)
{
    constexpr ValueRange tenthsOfVoltOrWatt{1, 65500};
    if (readId == reg::deviceAddress) {
        return {1, 247};
    }
    if (readId == reg::eepromStore || readId == reg::reset) {
        return {0, 1};
    }
    if (readId == reg::trackingConcept) {
        return {0, 2};
    }
    if (readId == 43) { // MODUS
        return {0, 255};
    }
    if (readId == reg::reduction) {
        return {0, 100};
    }
    if (readId == 79) { // wind input filter, 0.08 s steps
        return {2, 255};
    }
    if (readId == 112) { // battery voltage filter, 0.02 s steps
        return {0, 25};
    }
    if (readId >= 141 && readId <= 150) { // voltage correction, 0..255 around 127.5
        return {0, 255};
    }
    if (readId >= 151 && readId <= 153) { // reduction curve, percent + 100
        return {0, 200};
    }
    if (readId >= 157 && readId <= 166) { // correction DAC points
        return {1, 255};
    }
    // Parameters kept in tenths start at 1, so writing 0 to them is refused, while 65501..65535
    // are refused at the top.
    const bool tenths = readId == reg::pmax || readId == reg::pmaxCharge || (readId >= 44 && readId <= 51)
        || readId == 113 || (readId >= 154 && readId <= 156) || (readId >= 80 && readId <= 111);
    if (tenths) {
        return tenthsOfVoltOrWatt;
    }
    return {0, 0xFFFF};
}

// Rounds to the nearest integer before clamping, so negative values read 0 and 70000 reads 65535.
std::uint16_t clampToWord(double value)
{
    return static_cast<std::uint16_t>(std::clamp(std::lround(value), 0L, 65535L));
}

// Stores a value as a 16-bit two's complement word, clamped to ±32767 so 0x8000 never appears. For
// example, -5 becomes 0xFFFB.
std::uint16_t signedWord(double value)
{
    const long rounded = std::clamp(std::lround(value), -32767L, 32767L);
    return static_cast<std::uint16_t>(static_cast<std::int16_t>(rounded));
}

// A negative exponent becomes its two's complement word, so -2 is stored as 0xFFFE.
std::uint16_t scaleFactorWord(int exponent)
{
    return static_cast<std::uint16_t>(static_cast<std::int16_t>(exponent));
}

// A sine of the given period in seconds, ranging from -1 to 1. The phase is in radians and shifts
// each curve, as for the three grid phases.
double wave(double seconds, double period, double phase = 0.0)
{
    return std::sin(2.0 * std::numbers::pi * seconds / period + phase);
}

// Packs two characters per word with the first in the high byte. Words past the end of the text
// are zero and text longer than the span is cut, so "ABC" in two words gives 0x4142 and 0x4300.
void putText(const std::string& text, std::span<std::uint16_t> words)
{
    for (std::size_t i = 0; i < words.size(); ++i) {
        const auto at = [&](std::size_t index) {
            return index < text.size() ? static_cast<std::uint8_t>(text[index]) : std::uint8_t{0};
        };
        words[i] = static_cast<std::uint16_t>(at(2 * i) << 8 | at(2 * i + 1));
    }
}

// Writes words[0] and words[1] with the high half first, so callers pass a span of at least two
// words.
void putLong(std::uint32_t value, std::span<std::uint16_t> words)
{
    words[0] = static_cast<std::uint16_t>(value >> 16);
    words[1] = static_cast<std::uint16_t>(value & 0xFFFF);
}

} // namespace

// An id outside every run is returned unchanged, so an ordinary parameter is read and written
// through the same id.
RegisterId readIdOfWrite(RegisterId writeId)
{
    for (const WriteRun& run : writeRuns) {
        if (writeId >= run.firstWrite && writeId <= run.lastWrite) {
            return static_cast<RegisterId>(run.firstRead + (writeId - run.firstWrite));
        }
    }
    return writeId;
}

// All time marks start at now, so seconds, uptime and the relay time count from construction. The
// closing updateLiveValues passes zero elapsed time, which fills the live registers without adding
// energy or charge.
DeviceState::DeviceState(const DeviceSettings& deviceSettings, Microseconds now)
    : settings(deviceSettings)
    , startedAt(now)
    , lastAdvance(now)
    , uptimeFrom(now)
    , relayClosesAt(now)
{
    stored[reg::deviceAddress] = settings.busAddress;
    stored[reg::derType] = settings.deviceType;
    // Scale factors of the inverter block.
    stored[9] = scaleFactorWord(-2);  // currents, 0.01 A
    stored[13] = scaleFactorWord(-1); // voltages, 0.1 V
    stored[15] = scaleFactorWord(0);  // AC power, W
    stored[17] = scaleFactorWord(-2); // frequency, 0.01 Hz
    stored[19] = scaleFactorWord(0);  // apparent power, VA
    stored[21] = scaleFactorWord(0);  // reactive power, var
    stored[22] = 1000;                // power factor set point 1.000
    stored[23] = scaleFactorWord(-3);
    stored[25] = scaleFactorWord(0);  // energy, Wh
    stored[27] = scaleFactorWord(-1); // DC voltage, 0.1 V
    stored[29] = scaleFactorWord(0);  // DC power, W
    stored[31] = scaleFactorWord(0);
    // Parameters, tenths of a volt or watt unless said otherwise.
    stored[reg::pmax] = 50000;
    stored[reg::pmaxCharge] = 30000;
    stored[43] = 1;    // MODUS
    stored[44] = 3200; // UMIN_ext
    stored[45] = 4800; // UMAX_ext
    stored[46] = 3600; // UDCSTART
    stored[47] = 4000; // USOLBAT
    stored[48] = 50;   // usolbaterr
    stored[49] = 4400;
    stored[reg::udcLow] = 3400;
    stored[reg::udcHigh] = 4600;
    stored[reg::trackingConcept] = 1;
    stored[reg::reduction] = 100; // percent
    stored[79] = 25;              // 2.0 s
    // Sixteen wind-curve points rise evenly: powers 100, 500 … 6100 and voltages 1200, 1400 …
    // 4200.
    for (RegisterId point = 0; point < 16; ++point) {
        stored[80 + point] = static_cast<std::uint16_t>(100 + 400 * point); // W
        stored[96 + point] = static_cast<std::uint16_t>(1200 + 200 * point);
    }
    stored[112] = 5;     // 0.1 s
    stored[113] = 10000; // pmaxerr
    // Ten correction points start at 128, and the DAC points run 25, 50 … 250.
    for (RegisterId point = 0; point < 10; ++point) {
        stored[141 + point] = 128;                                          // about 0 V
        stored[157 + point] = static_cast<std::uint16_t>(25 * (point + 1)); // DAC
    }
    stored[151] = 100; // 0 %
    stored[152] = 150; // 50 %
    stored[153] = 200; // 100 %
    stored[154] = 3800;
    stored[155] = 4000;
    stored[156] = 4200;
    updateLiveValues(now, 0.0);
}

// A time that is not later than the last one is ignored, so elapsed time is always positive and a
// repeated now adds nothing.
void DeviceState::advance(Microseconds now)
{
    if (now <= lastAdvance) {
        return;
    }
    const double elapsedSeconds = static_cast<double>(now - lastAdvance) / microsecondsPerSecond;
    lastAdvance = now;
    updateLiveValues(now, elapsedSeconds);
}

// Returns demand as a fraction of pmax: positive feeds, negative charges. Sun is zero outside
// 6..20 and peaks at hour 13, where sin(pi/2) gives 1.
double DeviceState::availablePower(double hourOfDay, double seconds) const
{
    const bool daylight = hourOfDay > 6.0 && hourOfDay < 20.0;
    const double sun = daylight ? std::pow(std::sin(std::numbers::pi * (hourOfDay - 6.0) / 14.0), 1.5) : 0.0;
    switch (settings.deviceType) {
    case windDeviceType:
        return std::clamp(
            0.45 + 0.25 * wave(seconds, 170.0) + 0.15 * wave(seconds, 37.0) + 0.05 * wave(seconds, 7.3), 0.0, 1.0);
    case batteryDeviceType:
        // Charges from the day's surplus, feeds the evening and the night.
        return sun > 0.0 ? -0.5 * sun : 0.4 + 0.05 * wave(seconds, 29.0);
    default:
        return sun * (0.93 + 0.07 * wave(seconds, 47.0));
    }
}

// The steps run in order: the relay first, then the power that depends on it, then energy,
// temperature, registers and flags built from that power.
void DeviceState::updateLiveValues(Microseconds now, double elapsedSeconds)
{
    const double seconds = static_cast<double>(now - startedAt) / microsecondsPerSecond;
    // The day is at least one second long, and the clock starts at hour 10. With dayLength 240 s,
    // the day is compressed 360 times and 60 s in is hour 16.
    const double dayLengthSeconds
        = static_cast<double>(std::max<Microseconds>(settings.dayLength, 1'000'000)) / microsecondsPerSecond;
    const double hourOfDay = std::fmod(10.0 + 24.0 * seconds / dayLengthSeconds, 24.0);
    const double timeCompression = 86'400.0 / dayLengthSeconds;

    // The relay closes once its time has passed and no reboot is under way, and each closing
    // counts one grid connection.
    const bool relayDue = inverterIsOn && !relayIsClosed && now >= relayClosesAt && !rebooting(now);
    if (relayDue) {
        relayIsClosed = true;
        ++gridConnections;
    }

    // pmax is in tenths of a watt, so 50000 gives 5000 W. The reduction is capped at 100 %, so 60
    // gives a limit of 3000 W.
    const double pmaxWatts = std::max(1.0, stored[reg::pmax] / 10.0);
    const double limitWatts = pmaxWatts * std::min<std::uint16_t>(stored[reg::reduction], 100) / 100.0;
    const bool battery = settings.deviceType == batteryDeviceType;
    double available = availablePower(hourOfDay, seconds);
    // A battery at or below 5 % stops feeding, and one at or above 98 % stops charging.
    const bool batteryEmpty = battery && available > 0.0 && stateOfCharge <= 0.05;
    const bool batteryFull = battery && available < 0.0 && stateOfCharge >= 0.98;
    if (batteryEmpty || batteryFull) {
        available = 0.0;
    }
    const double demandWatts = available * pmaxWatts;
    const bool pmaxActive = relayIsClosed && demandWatts > limitWatts;
    // Feeding is capped by the reduced limit and charging by pmaxCharge in tenths; the default
    // 30000 allows at most -3000 W.
    double acWatts = demandWatts >= 0.0 ? std::min(demandWatts, limitWatts)
                                        : std::max(demandWatts, -stored[reg::pmaxCharge] / 10.0);
    if (!relayIsClosed) {
        acWatts = 0.0;
    }
    const double loadShare = std::abs(acWatts) / pmaxWatts;

    // Energy and charge run on the compressed day, so a simulated day yields a day's energy.
    const double simulatedHours = elapsedSeconds * timeCompression / 3600.0;
    if (acWatts > 0.0) {
        // The fraction left over carries across calls, so many short steps still add up to whole
        // watt hours.
        energyFraction += acWatts * simulatedHours;
        const double whole = std::floor(energyFraction);
        energyWattHours += static_cast<std::uint32_t>(whole);
        energyFraction -= whole;
    }
    if (battery) {
        stateOfCharge = std::clamp(stateOfCharge - acWatts * simulatedHours / batteryCapacityWattHours, 0.0, 1.0);
    }
    const double targetTemperature = 25.0 + 22.0 * loadShare + 1.5 * wave(seconds, 300.0);
    // Temperature moves toward its target by elapsed/60 of the distance, and any step of 60 s or
    // more reaches the target at once.
    temperatureCelsius += (targetTemperature - temperatureCelsius) * std::min(1.0, elapsedSeconds / 60.0);

    const bool solarLike = settings.deviceType != windDeviceType && !battery;
    const bool night = solarLike && available <= 0.0;
    // The first update of a night keeps its start, and any daylight update clears it.
    // nightShutdown counts from that start.
    if (night && nightStartedAt == protocol::never) {
        nightStartedAt = now;
    } else if (!night) {
        nightStartedAt = protocol::never;
    }

    // Grid side.
    double currentsTotal = 0.0;
    // Voltages go to registers 10..12 in 0.1 V and currents to 6..8 in 0.01 A, matching the scale
    // factors set in the constructor. For example, 3000 W at 230 V is about 4.35 A per phase,
    // stored as 435.
    for (std::size_t phase = 0; phase < 3; ++phase) {
        const double phaseNumber = static_cast<double>(phase);
        const double volts = 230.0 + 1.5 * wave(seconds, 89.0, 2.1 * phaseNumber) + 0.8 * loadShare;
        const double amperes = std::abs(acWatts) / 3.0 / volts * (1.0 + 0.01 * phaseNumber);
        stored[10 + phase] = clampToWord(volts * 10.0);
        stored[6 + phase] = clampToWord(amperes * 100.0);
        currentsTotal += amperes;
    }
    stored[reg::acCurrent] = clampToWord(currentsTotal * 100.0);
    stored[reg::acPower] = signedWord(acWatts);
    stored[16] = clampToWord(5000.0 + 3.0 * wave(seconds, 61.0) + 1.0 * wave(seconds, 13.0));
    // Power factor is 1.000 with no power, 0.988 as load share nears zero and 1.000 at full load.
    // It is stored as thousandths.
    const double cosphi = acWatts != 0.0 ? 1.0 - 0.012 * (1.0 - loadShare) : 1.0;
    stored[reg::cosphi] = clampToWord(cosphi * 1000.0);
    const double apparent = std::abs(acWatts) / cosphi;
    stored[18] = clampToWord(apparent);
    // Reactive power is the part of apparent power not delivered as active power; the max keeps
    // rounding from taking a negative root.
    stored[20] = clampToWord(std::sqrt(std::max(0.0, apparent * apparent - acWatts * acWatts)));

    // Source side.
    double dcDeciVolts = 0.0;
    if (battery) {
        // Battery voltage runs linearly from udcLow to udcHigh by charge, so with 3400 and 4600 a
        // half-charged battery reads 4000.
        dcDeciVolts = stored[reg::udcLow] + (stored[reg::udcHigh] - stored[reg::udcLow]) * stateOfCharge;
    } else if (settings.deviceType == windDeviceType) {
        dcDeciVolts = 1500.0 + 2500.0 * available;
    } else {
        dcDeciVolts = night ? 150.0 : 3600.0 + 500.0 * available;
    }
    // Constant-voltage mode overrides every source type while the relay is closed.
    if (constantVoltageActive && relayIsClosed) {
        dcDeciVolts = constantVoltageSetPoint + 2.0 * wave(seconds, 11.0);
    }
    stored[reg::dcVoltage] = clampToWord(dcDeciVolts);
    stored[28] = signedWord(acWatts >= 0.0 ? acWatts / inverterEfficiency : acWatts * inverterEfficiency);
    // Temperature is stored as 248 minus twice degrees Celsius, so 25 °C reads 198.
    stored[reg::temperature] = signedWord(248.0 - 2.0 * temperatureCelsius);

    // States and flags.
    OperatingState state = OperatingState::MppTrack;
    // The first branch that matches sets the state: inverter off, then relay open, constant
    // voltage, battery, wind and night. Only the first two and night change the SunSpec number
    // from its throttled or MPPT value.
    std::uint16_t sunSpecState = pmaxActive ? 5 : 4; // throttled or MPPT
    if (!inverterIsOn) {
        state = OperatingState::TrapStateOne;
        sunSpecState = 8; // standby
    } else if (!relayIsClosed) {
        state = OperatingState::StartingUp;
        sunSpecState = 3; // starting
    } else if (constantVoltageActive) {
        state = solarLike && available < 0.1 ? OperatingState::LowSunCv : OperatingState::ConstantVoltage;
    } else if (battery) {
        state = batteryEmpty ? OperatingState::BatterySafetyMode : OperatingState::BatteryMode;
    } else if (settings.deviceType == windDeviceType) {
        state = OperatingState::WindCurve;
    } else if (night) {
        state = OperatingState::GoingToUmin;
        sunSpecState = 2; // sleeping
    }
    stored[32] = sunSpecState;
    stored[reg::operatingState] = static_cast<std::uint16_t>(state);
    event1 = relayIsClosed ? 0 : relayOpenBit;
    event3 = gridVoltageOkBit | frequencyOkBit;
    if (relayIsClosed && acWatts != 0.0) {
        event3 |= inverterWorkingBit;
    }
    if (pmaxActive) {
        event3 |= pmaxActiveBit;
    }
    if (constantVoltageActive) {
        event3 |= constantVoltageBit;
    }

    // Counters.
    const bool countingDown = inverterIsOn && !relayIsClosed && relayClosesAt != protocol::never;
    // Time left is rounded up to whole seconds, so 1.2 s shows 2. It is capped at 0xFFFE and is 0
    // when the inverter is off.
    const Microseconds untilRelay = countingDown ? std::max<Microseconds>(relayClosesAt - now, 0) : 0;
    const Microseconds countdownSeconds = (untilRelay + 999'999) / 1'000'000; // rounded up
    stored[reg::startCountdown] = static_cast<std::uint16_t>(std::min<Microseconds>(countdownSeconds, 0xFFFE));
    const Microseconds nightFor = night ? now - nightStartedAt : 0;
    stored[reg::nightShutdown] = static_cast<std::uint16_t>(std::min<Microseconds>(nightFor / 1'000'000, 0xFFFE));
    stored[reg::pmaxActual] = clampToWord(limitWatts * 10.0);
    stored[reg::dac] = clampToWord(255.0 * loadShare);
    const Microseconds upFor = std::max<Microseconds>(now - uptimeFrom, 0);
    uptimeSeconds = static_cast<std::uint32_t>(upFor / 1'000'000);
    // Only the low 16 bits of the store count are shown.
    stored[reg::eepromStore] = static_cast<std::uint16_t>(eepromStoreCount & 0xFFFF);
}

// A pinned register wins over everything else and copies at most the shorter length, leaving any
// further words of the span as they were. Ids not listed in the switch read a single word from
// stored.
void DeviceState::read(RegisterId id, std::span<std::uint16_t> words) const
{
    for (const PinnedRegister& pin : settings.pinned) {
        if (pin.id == id) {
            std::copy_n(pin.words.begin(), std::min(words.size(), pin.words.size()), words.begin());
            return;
        }
    }
    switch (id) {
    case protocol::manufacturerRegister:
        putText(settings.identification.manufacturer, words);
        return;
    case protocol::modelRegister:
        putText(settings.identification.model, words);
        return;
    case protocol::versionRegister:
        putText(settings.identification.version, words);
        return;
    case protocol::serialNumberRegister:
        putText(settings.identification.serialNumber, words);
        return;
    case reg::energy:
        putLong(energyWattHours, words);
        return;
    case reg::event1:
        putLong(event1, words);
        return;
    case reg::event3:
        putLong(event3, words);
        return;
    case 35:
    case 37:
        putLong(0, words);
        return;
    case 40:
        putLong(lifetimeSeconds + uptimeSeconds, words);
        return;
    case 41:
        putLong(gridConnections, words);
        return;
    case reg::uptime:
        putLong(uptimeSeconds, words);
        return;
    default:
        if (!words.empty()) {
            words[0] = stored[id];
        }
        return;
    }
}

// Live values are advanced before the write so elapsed energy is counted at the old settings, then
// recomputed with zero elapsed so the next read sees the new value. eepromStore and reset accept 0
// but act only on 1, and their values are never stored.
WriteOutcome DeviceState::write(RegisterId id, std::uint16_t value, Microseconds now)
{
    if (!protocol::isWritable(id)) {
        return WriteOutcome::NotWritable;
    }
    advance(now);
    const RegisterId target = readIdOfWrite(id);
    const ValueRange range = acceptedRange(target);
    if (value < range.lowest || value > range.highest) {
        return WriteOutcome::ValueRefused;
    }
    switch (target) {
    case reg::eepromStore:
        if (value == 1) {
            ++eepromStoreCount;
        }
        break;
    case reg::reset:
        if (value == 1) {
            restart(now);
        }
        break;
    default:
        stored[target] = value;
        break;
    }
    updateLiveValues(now, 0.0);
    return WriteOutcome::Written;
}

// Skips writability and range checks. Ids that are not readable, or that span more than one word,
// are refused with false.
bool DeviceState::setStored(RegisterId id, std::uint16_t value)
{
    if (!protocol::isReadable(id) || protocol::registerCount(id) != 1) {
        return false;
    }
    stored[id] = value;
    return true;
}

// Uptime restarts when the reboot ends, and the relay may close only after the reboot plus the
// start delay. Constant-voltage mode is cleared.
void DeviceState::restart(Microseconds now)
{
    ++resetCount;
    rebootEndsAt = now + settings.rebootTime;
    uptimeFrom = rebootEndsAt;
    inverterIsOn = true;
    relayIsClosed = false;
    relayClosesAt = rebootEndsAt + settings.startDelay;
    constantVoltageActive = false; // the mode does not survive a restart
}

// The start delay begins only on a change from off to on; calling it while already on leaves the
// pending relay time as it is.
std::uint8_t DeviceState::inverterOn(Microseconds now)
{
    advance(now);
    if (!inverterIsOn) {
        inverterIsOn = true;
        relayClosesAt = now + settings.startDelay;
    }
    updateLiveValues(now, 0.0);
    return 1;
}

// relayClosesAt set to never makes the start countdown read 0 and keeps the relay open until the
// inverter is turned on again.
std::uint8_t DeviceState::inverterOff(Microseconds now)
{
    advance(now);
    inverterIsOn = false;
    relayIsClosed = false;
    relayClosesAt = protocol::never;
    updateLiveValues(now, 0.0);
    return 1;
}

// Set points outside 1..65500 return 0 and leave the state untouched; accepted ones return 1.
std::uint8_t DeviceState::constantVoltageOn(std::uint16_t setPointDeciVolt, Microseconds now)
{
    if (setPointDeciVolt == 0 || setPointDeciVolt > 65500) {
        return 0;
    }
    advance(now);
    constantVoltageSetPoint = setPointDeciVolt;
    constantVoltageActive = true;
    updateLiveValues(now, 0.0);
    return 1;
}

std::uint8_t DeviceState::constantVoltageOff(Microseconds now)
{
    advance(now);
    constantVoltageActive = false;
    updateLiveValues(now, 0.0);
    return 1;
}

// The reduction register is written directly, so a percent of 0..100 here and a register write
// reach the same value.
std::uint8_t DeviceState::powerLimit(std::uint8_t percent, Microseconds now)
{
    if (percent > 100) {
        return 0;
    }
    advance(now);
    stored[reg::reduction] = percent;
    updateLiveValues(now, 0.0);
    return 1;
}

// The count at index 11 stops at 0xFFFE instead of wrapping to 0.
void DeviceState::countBadRequest()
{
    constexpr std::size_t communicationErrors = 11;
    if (errorLog[communicationErrors] < 0xFFFE) {
        ++errorLog[communicationErrors];
    }
}

} // namespace vetla::sim
