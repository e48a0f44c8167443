// The simulated converter's inner working: its registers, its live values and what its
// commands do. No bytes and no I/O here; DeviceModel speaks the protocol on top of it.
//
// Live values follow a compressed day (by default ten minutes long, starting at 10:00): the
// available power follows the sun for a solar device, gusts for a wind device and a
// charge-by-day, feed-by-night pattern for a battery device. Every live register is
// recomputed from that in advance(now), so reads are plain look-ups and a test with a fake
// clock sees exactly reproducible values.
#pragma once

#include "protocol/Registers.hpp"
#include "protocol/Time.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vetla::sim {

using protocol::Microseconds;
using protocol::RegisterId;

// Device types that select the program's parameter page; any other number is allowed too.
inline constexpr std::uint16_t solarDeviceType = 4;
inline constexpr std::uint16_t windDeviceType = 5;
inline constexpr std::uint16_t batteryDeviceType = 82;

// Register ids with a meaning the simulation relies on.
namespace reg {
inline constexpr RegisterId deviceAddress = 4;
inline constexpr RegisterId acCurrent = 5;
inline constexpr RegisterId acPower = 14;
inline constexpr RegisterId energy = 24;
inline constexpr RegisterId dcVoltage = 26;
inline constexpr RegisterId temperature = 30;
inline constexpr RegisterId operatingState = 33;
inline constexpr RegisterId event1 = 34;
inline constexpr RegisterId event3 = 36;
inline constexpr RegisterId derType = 38;
inline constexpr RegisterId pmax = 39;
inline constexpr RegisterId pmaxCharge = 42;
inline constexpr RegisterId udcLow = 50;
inline constexpr RegisterId udcHigh = 51;
inline constexpr RegisterId trackingConcept = 52;
inline constexpr RegisterId eepromStore = 54;
inline constexpr RegisterId reset = 55;
inline constexpr RegisterId startCountdown = 56;
inline constexpr RegisterId nightShutdown = 57;
inline constexpr RegisterId pmaxActual = 58;
inline constexpr RegisterId cosphi = 59;
inline constexpr RegisterId uptime = 60;
inline constexpr RegisterId reduction = 77;
inline constexpr RegisterId dac = 78;
} // namespace reg

// Bits of the low word of the two 32-bit event registers.
inline constexpr std::uint32_t relayOpenBit = 0x0004;     // event 1: "RELAY ON" is lit while clear
inline constexpr std::uint32_t gridVoltageOkBit = 0x0002; // event 3 from here on
inline constexpr std::uint32_t frequencyOkBit = 0x0008;
inline constexpr std::uint32_t inverterWorkingBit = 0x0010;
inline constexpr std::uint32_t pmaxActiveBit = 0x0040;
inline constexpr std::uint32_t constantVoltageBit = 0x0100;

// Vendor operating states 0..11 as the program names them.
enum class OperatingState : std::uint16_t {
    StartingUp = 0,
    GoingToUmin = 1,
    TrapStateOne = 2,
    MppTrack = 3,
    Sweep = 4,
    ConstantVoltage = 5,
    LowSunCv = 6,
    WindCurve = 7,
    TrapStateTwo = 8,
    BatteryMode = 9,
    BatterySafetyMode = 10,
    FaultRideThrough = 11,
};

struct Identification {
    std::string manufacturer = "Vetla Energy";
    std::string model = "VX-5000";
    std::string version = "1.0.0";
    std::string serialNumber = "SN0001234";
    bool operator==(const Identification&) const = default;
};

// A register whose reads give fixed words whatever the simulation does, so that a test can
// expect exact texts. words holds registerCount(id) words (one or two), high word first.
struct PinnedRegister {
    RegisterId id = 0;
    std::array<std::uint16_t, 2> words{};
    bool operator==(const PinnedRegister&) const = default;
};

struct DeviceSettings {
    std::uint8_t busAddress = 1;
    std::uint16_t deviceType = solarDeviceType;
    Identification identification;
    Microseconds dayLength = 600'000'000; // one simulated day
    Microseconds startDelay = 10'000'000; // relay closes this long after "inverter on" or a reset
    Microseconds rebootTime = 1'000'000;  // no answers for this long after a reset
    std::vector<PinnedRegister> pinned;
    bool operator==(const DeviceSettings&) const = default;
};

// Outcome of a register write, mapped to a Modbus exception by the caller.
enum class WriteOutcome : std::uint8_t {
    Written,
    NotWritable,  // exception 2
    ValueRefused, // exception 3
};

class DeviceState {
public:
    DeviceState(const DeviceSettings& settings, Microseconds now);

    // Brings the live values up to now; earlier times than the last one are ignored.
    void advance(Microseconds now);

    // The registers of a readable id, high register first; words.size() == registerCount(id).
    void read(RegisterId id, std::span<std::uint16_t> words) const;
    WriteOutcome write(RegisterId id, std::uint16_t value, Microseconds now);
    // A parameter changed at the device itself (its keypad, another tool): the stored word of
    // a one-register readable id, whatever its range. False for other ids.
    bool setStored(RegisterId id, std::uint16_t value);

    // Vendor commands; each returns the acknowledgement byte (1 done, 0 refused).
    std::uint8_t inverterOn(Microseconds now);
    std::uint8_t inverterOff(Microseconds now);
    std::uint8_t constantVoltageOn(std::uint16_t setPointDeciVolt, Microseconds now);
    std::uint8_t constantVoltageOff(Microseconds now);
    std::uint8_t powerLimit(std::uint8_t percent, Microseconds now);

    // A reset keeps the device from answering until this time.
    bool rebooting(Microseconds now) const { return now < rebootEndsAt; }
    std::uint8_t busAddress() const { return static_cast<std::uint8_t>(stored[reg::deviceAddress]); }
    void setBusAddress(std::uint8_t address) { stored[reg::deviceAddress] = address; }
    std::uint16_t deviceType() const { return stored[reg::derType]; }
    void setDeviceType(std::uint16_t type)
    {
        settings.deviceType = type;
        stored[reg::derType] = type;
    }
    std::uint32_t eepromStores() const { return eepromStoreCount; }
    std::uint32_t resets() const { return resetCount; }
    bool relayClosed() const { return relayIsClosed; }
    bool constantVoltageMode() const { return constantVoltageActive; }
    bool inverterEnabled() const { return inverterIsOn; }

    // Error log counters, one of which the device reports as not available (0xFFFF).
    std::array<std::uint16_t, 20> errorCounters() const { return errorLog; }
    void countBadRequest();

private:
    void restart(Microseconds now);
    double availablePower(double hourOfDay, double seconds) const; // -1..1 of PMAX
    void updateLiveValues(Microseconds now, double elapsedSeconds);

    DeviceSettings settings;
    Microseconds startedAt; // start of the simulated day
    Microseconds lastAdvance;
    Microseconds uptimeFrom;    // last power-up or reset
    Microseconds relayClosesAt; // never while the inverter is off
    Microseconds rebootEndsAt = 0;
    std::array<std::uint16_t, protocol::registerCatalogueSize> stored{};
    std::uint32_t energyWattHours = 4'812'345;
    std::uint32_t event1 = 0;
    std::uint32_t event3 = 0;
    std::uint32_t uptimeSeconds = 0;
    std::uint32_t lifetimeSeconds = 12'345'678;
    std::uint32_t gridConnections = 321;
    double energyFraction = 0.0; // Wh below one whole Wh
    double temperatureCelsius = 28.0;
    double stateOfCharge = 0.6; // battery device only
    Microseconds nightStartedAt = protocol::never;
    std::uint16_t constantVoltageSetPoint = 0; // tenths of a volt
    bool constantVoltageActive = false;
    bool inverterIsOn = true;
    bool relayIsClosed = true;
    std::uint32_t eepromStoreCount = 0;
    std::uint32_t resetCount = 0;
    std::array<std::uint16_t, 20> errorLog{3, 1, 0, 2, 0, 0, 0, 0, 0, 0xFFFF, 0, 0, 4, 0, 0, 1, 0, 0, 0, 0};
};

// The id whose stored value a write to this id changes (several parameters are read through
// one id and written through another); the id itself for the others.
RegisterId readIdOfWrite(RegisterId writeId);

} // namespace vetla::sim
