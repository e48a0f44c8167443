// The connection panel in a real window, over a fake port whose opening is scripted by the
// port name: "missing" fails to open (COULD_NOT_OPEN_DEVICE), any other name opens. The fake
// counts open handles and does not close on destruction, so a panel that forgets to close a
// port shows up as a handle left open.
#include "gui/Connection.hpp"
#include "gui/LabelText.hpp"
#include "support/KeyPress.hpp"
#include "support/XDisplay.hpp"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

// Last, and without the X11 macro None that it brings along, which would hide RequestKind::None.
#include <FL/fl_draw.H>
#undef None

namespace {

using vetla::protocol::Request;
using vetla::protocol::RequestKind;
namespace uartError = vetla::platform::uartError;

struct LineSettings {
    std::uint8_t baud = 0;
    std::uint8_t parity = 0;
    std::uint8_t dataBits = 0;
    std::uint8_t stopBits = 0;

    friend bool operator==(const LineSettings&, const LineSettings&) = default;
};

class FakeUart {
public:
    static inline int openHandles = 0;
    static inline std::string lastPortName;
    static inline LineSettings lastSettings;

    static FakeUart create(
        const char* port, std::uint8_t baud, std::uint8_t parity, std::uint8_t dataBits, std::uint8_t stopBits)
    {
        lastPortName = port;
        lastSettings = {baud, parity, dataBits, stopBits};
        FakeUart uart;
        if (std::string_view(port) == "missing") {
            uart.error = uartError::couldNotOpenDevice;
            return uart;
        }
        uart.open = true;
        ++openHandles;
        return uart;
    }

    FakeUart() = default;
    FakeUart(FakeUart&& other) noexcept
        : error(other.error)
        , open(std::exchange(other.open, false))
    {
    }
    // Like a raw handle: taking over another port does not close this one.
    FakeUart& operator=(FakeUart&& other) noexcept
    {
        error = other.error;
        open = std::exchange(other.open, false);
        return *this;
    }
    ~FakeUart() = default;

    std::size_t write(std::span<const std::uint8_t> bytes) { return open ? bytes.size() : 0; }
    std::size_t read(std::span<std::uint8_t>) { return 0; }
    void discardInput() { }
    void close()
    {
        if (open) {
            open = false;
            --openHandles;
        }
    }
    bool isOpen() const { return open; }

    // What a failing write or read does to the port.
    void failWith(std::uint8_t code)
    {
        close();
        error = code;
    }

    std::uint8_t error = uartError::none;

private:
    bool open = false;
};

using Panel = vetla::gui::Connection<FakeUart>;
static_assert(vetla::protocol::SchedulerPanel<Panel>);

class ConnectionPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        KORVANT_SKIP_WITHOUT_X_DISPLAY();
        FakeUart::openHandles = 0;
        FakeUart::lastPortName.clear();
        FakeUart::lastSettings = {};
        window = new Fl_Window(0, 0, 700, 160, "panel");
        panel = new Panel(10, 10, 680, 130, "COM1", nullptr, 5);
        window->end();
        window->show();
        Fl::check();
    }

    void TearDown() override { delete window; }

    std::string status() const { return panel->statusBox()->label(); }

    void press(Fl_Widget* widget) const
    {
        widget->do_callback();
        Fl::check();
    }

    void connectTo(const char* portName) const
    {
        panel->portInput()->value(portName);
        press(panel->connectButton());
    }

    void setAuto(bool checked) const
    {
        panel->autoButton()->value(checked ? 1 : 0);
        press(panel->autoButton());
    }

    // The layout with the port closed, for either way of getting there.
    void expectClosedLayout() const
    {
        EXPECT_FALSE(panel->port.isOpen());
        EXPECT_TRUE(panel->connectButton()->active());
        EXPECT_FALSE(panel->disconnectButton()->active());
        EXPECT_TRUE(panel->autoButton()->active());
        EXPECT_EQ(panel->addressInput()->active() != 0, !panel->autoChecked());
    }

    Fl_Window* window = nullptr;
    Panel* panel = nullptr;
};

TEST_F(ConnectionPanel, StartsClosedWithAutoChecked)
{
    EXPECT_EQ(panel->box(), FL_UP_BOX);
    EXPECT_STREQ(panel->portInput()->value(), "COM1");
    EXPECT_STREQ(panel->connectButton()->label(), "Connect");
    EXPECT_STREQ(panel->disconnectButton()->label(), "Disconnect");
    EXPECT_STREQ(panel->autoButton()->label(), "auto");
    EXPECT_STREQ(panel->addressInput()->value(), "00");
    EXPECT_EQ(status(), "NOT_CONNECTED");
    EXPECT_EQ(panel->statusBox()->box(), FL_DOWN_BOX);

    EXPECT_TRUE(panel->connectButton()->active());
    EXPECT_FALSE(panel->disconnectButton()->active());
    EXPECT_TRUE(panel->autoButton()->active());
    EXPECT_TRUE(panel->autoChecked());
    EXPECT_FALSE(panel->addressInput()->active());

    EXPECT_FALSE(panel->port.isOpen());
    EXPECT_EQ(panel->port.error, uartError::none);
    EXPECT_EQ(panel->shownStatus, uartError::none);
    EXPECT_EQ(panel->deviceAddress, 0);
    EXPECT_EQ(panel->slotCount, 5U);
    EXPECT_EQ(panel->slotIndex, 6U);
    EXPECT_EQ(panel->schedulerRequest.kind, RequestKind::None);
    EXPECT_EQ(panel->link.currentRequest.kind, RequestKind::None);
    for (std::size_t index = 0; index < 3; ++index) {
        EXPECT_STREQ(panel->identification[index].data(), "");
        EXPECT_STREQ(panel->identificationBox(index)->label(), "");
        EXPECT_EQ(panel->identificationBox(index)->box(), FL_DOWN_BOX);
    }
}

TEST_F(ConnectionPanel, ScalesTheDesignFrameIntoItsRectangle)
{
    EXPECT_EQ(panel->x(), 10);
    EXPECT_EQ(panel->y(), 10);
    EXPECT_EQ(panel->w(), 680);
    EXPECT_EQ(panel->h(), 130);

    struct Case {
        Fl_Widget* widget;
        double x, y, w, h; // exact scaled rectangle; FLTK rounds to whole pixels
    };
    const double scale = 680.0 / 790.0;
    const Case cases[] = {
        {panel->portInput(), 10 + 10 * scale, 20, 120 * scale, 50},
        {panel->statusBox(), 10 + 360 * scale, 20, 290 * scale, 50},
        {panel->addressInput(), 10 + 730 * scale, 20, 50 * scale, 50},
        {panel->identificationBox(2), 10 + 530 * scale, 80, 250 * scale, 50},
    };
    for (const Case& expected : cases) {
        SCOPED_TRACE(expected.widget->label() ? expected.widget->label() : "(no label)");
        EXPECT_NEAR(expected.widget->x(), expected.x, 1.0);
        EXPECT_NEAR(expected.widget->y(), expected.y, 1.0);
        EXPECT_NEAR(expected.widget->w(), expected.w, 1.5);
        EXPECT_NEAR(expected.widget->h(), expected.h, 1.0);
    }
}

TEST_F(ConnectionPanel, AutoTogglesTheAddressInput)
{
    setAuto(false);
    EXPECT_TRUE(panel->addressInput()->active());
    setAuto(true);
    EXPECT_FALSE(panel->addressInput()->active());
}

TEST_F(ConnectionPanel, ConnectParsesAndRewritesTheAddress)
{
    struct Case {
        const char* text;
        std::uint8_t address;
        const char* shown;
    };
    const Case cases[] = {
        {"00", 0, "0"},
        {"7", 7, "7"},
        {"007", 7, "7"},
        {"100", 100, "100"},
        {"101", 101, "101"},
        {"247", 247, "247"},
        {"248", 247, "247"},
        {"250", 247, "247"},
        {"256", 247, "247"},
        {"263", 247, "247"}, // 7 in eight bits
        // Numbers that wrap round to 7 in 32 or 64 bits must still give 247.
        {"4294967303", 247, "247"},
        {"18446744073709551623", 247, "247"},
        {"99999999999999999999", 247, "247"},
        {"000000000000000000000042", 42, "42"},
        {"12a", 0, "0"},
        {"", 0, "0"},
        {"-1", 0, "0"},
        {"+5", 0, "0"},
        {" 5", 0, "0"},
        {"5 ", 0, "0"},
    };
    setAuto(false);
    for (const Case& row : cases) {
        SCOPED_TRACE(std::string("address text \"") + row.text + "\"");
        panel->deviceAddress = 200;
        panel->addressInput()->value(row.text);
        connectTo("good");
        EXPECT_EQ(panel->deviceAddress, row.address);
        EXPECT_STREQ(panel->addressInput()->value(), row.shown);
        press(panel->disconnectButton());
    }
}

TEST_F(ConnectionPanel, FailedOpenShowsTheReasonThenAGoodPortConnects)
{
    connectTo("missing");
    EXPECT_EQ(status(), "COULD_NOT_OPEN_DEVICE");
    EXPECT_EQ(panel->shownStatus, uartError::couldNotOpenDevice);
    EXPECT_EQ(panel->port.error, uartError::none); // the port itself is simply closed again
    expectClosedLayout();
    EXPECT_EQ(panel->slotIndex, 6U);
    EXPECT_EQ(panel->link.currentRequest.kind, RequestKind::None);

    connectTo("good");
    EXPECT_EQ(status(), "SEARCHING 0"); // open; "CONNECTED" once the device has identified itself
    EXPECT_EQ(FakeUart::lastPortName, "good");
    EXPECT_EQ(FakeUart::lastSettings,
        (LineSettings{vetla::platform::baud57600, vetla::platform::noParity, vetla::platform::eightDataBits,
            vetla::platform::oneStopBit}));
    EXPECT_TRUE(panel->port.isOpen());
    EXPECT_EQ(panel->shownStatus, uartError::none);
    EXPECT_FALSE(panel->connectButton()->active());
    EXPECT_TRUE(panel->disconnectButton()->active());
    EXPECT_FALSE(panel->addressInput()->active());
    EXPECT_FALSE(panel->autoButton()->active());
    EXPECT_EQ(panel->link.currentRequest, vetla::protocol::readRegisterRequest(0));
    EXPECT_EQ(panel->slotIndex, panel->slotCount + 2);
}

TEST_F(ConnectionPanel, DisconnectReturnsToTheClosedLayout)
{
    for (const bool autoChecked : {true, false}) {
        SCOPED_TRACE(autoChecked ? "auto checked" : "auto unchecked");
        setAuto(autoChecked);
        connectTo("good");
        press(panel->disconnectButton());
        EXPECT_EQ(status(), "NOT_CONNECTED");
        EXPECT_EQ(panel->shownStatus, uartError::none);
        EXPECT_EQ(panel->port.error, uartError::none);
        EXPECT_EQ(FakeUart::openHandles, 0);
        expectClosedLayout();
        EXPECT_EQ(panel->addressInput()->active() != 0, !autoChecked);
    }
}

TEST_F(ConnectionPanel, PortFailureShowsItsNameAndTheClosedLayout)
{
    struct Case {
        std::uint8_t code;
        const char* text;
    };
    for (const Case row : {Case{uartError::writeFailed, "WRITE_FAILED"}, Case{uartError::readFailed, "READ_FAILED"}}) {
        for (const bool autoChecked : {true, false}) {
            SCOPED_TRACE(std::string(row.text) + (autoChecked ? ", auto checked" : ", auto unchecked"));
            setAuto(autoChecked);
            connectTo("good");
            panel->port.failWith(row.code);
            panel->portFailureRefresh();
            EXPECT_EQ(status(), row.text);
            EXPECT_EQ(panel->shownStatus, row.code);
            expectClosedLayout();

            // Connecting again clears the failure from the status box.
            connectTo("good");
            EXPECT_EQ(status(), "SEARCHING 0");
            press(panel->disconnectButton());
        }
    }
}

TEST_F(ConnectionPanel, ASecondConnectClosesTheFirstPort)
{
    connectTo("good");
    press(panel->connectButton());
    EXPECT_EQ(FakeUart::openHandles, 1);
    EXPECT_EQ(status(), "SEARCHING 0");
}

TEST_F(ConnectionPanel, DestroyingThePanelClosesItsPort)
{
    connectTo("good");
    ASSERT_EQ(FakeUart::openHandles, 1);
    delete panel; // also takes it out of the window
    panel = nullptr;
    EXPECT_EQ(FakeUart::openHandles, 0);
    EXPECT_EQ(window->children(), 0);
}

TEST_F(ConnectionPanel, OperationsForTheScheduler)
{
    const char manufacturer[] = "Maker Energy";
    std::copy(std::begin(manufacturer), std::end(manufacturer), panel->identification[0].begin());
    panel->refreshIdentification(0);
    EXPECT_STREQ(panel->identificationBox(0)->label(), "Maker Energy");

    panel->deviceAddress = 255;
    panel->showDeviceAddress();
    EXPECT_STREQ(panel->addressInput()->value(), "255");

    panel->uncheckAuto();
    EXPECT_FALSE(panel->autoChecked());
}

// Device texts are data: an '@' in them is shown as an '@', never as the start of an FLTK
// symbol, while the panel keeps the text as it came for whoever reads the identification.
TEST_F(ConnectionPanel, IdentificationTextsAreDrawnExactlyAsTheDeviceSentThem)
{
    const std::string texts[] = {"A@B", "@->", "Maker@Home", "x@@y", "SN 12@"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        for (std::size_t index = 0; index < 3; ++index) {
            panel->identification[index] = vetla::protocol::Text{};
            std::copy(text.begin(), text.end(), panel->identification[index].begin());
            panel->refreshIdentification(index);
            Fl_Box* box = panel->identificationBox(index);
            EXPECT_EQ(box->label(), vetla::gui::labelText(text));
            EXPECT_EQ(panel->identification[index].data(), text);

            // Drawn as the text alone: as wide as the text in the label's font, no symbol beside it.
            int width = 0;
            int height = 0;
            box->measure_label(width, height);
            fl_font(box->labelfont(), box->labelsize());
            EXPECT_EQ(width, static_cast<int>(std::ceil(fl_width(text.c_str()))));
            EXPECT_EQ(height, fl_height());
        }
    }
    window->redraw();
    Fl::check();
}

} // namespace

namespace {

TEST_F(ConnectionPanel, ABareDeviceNameOpensTheDeviceInDev)
{
    // /dev/null stands in for an adapter's device: it exists on every POSIX system.
    connectTo("null");
    EXPECT_EQ(FakeUart::lastPortName, "/dev/null");
    EXPECT_STREQ(panel->portInput()->value(), "null"); // the box keeps what was typed
}

TEST_F(ConnectionPanel, AFailedOpenExplainsItselfBesideTheStatusUntilTheNextGoodConnect)
{
    std::string askedAbout;
    int statusRefreshes = 0;
    panel->explainOpenFailure = [&askedAbout](const std::string& port) {
        askedAbout = port;
        return std::string("In use by mbpoll (PID 42) @home");
    };
    panel->statusChanged = [&statusRefreshes] { ++statusRefreshes; };

    connectTo("missing");
    EXPECT_EQ(status(), "COULD_NOT_OPEN_DEVICE"); // the status itself stays as it was
    EXPECT_EQ(askedAbout, "missing");
    EXPECT_EQ(panel->openFailureReason(), "In use by mbpoll (PID 42) @home");
    ASSERT_NE(panel->statusBox()->tooltip(), nullptr);
    EXPECT_STREQ(panel->statusBox()->tooltip(), "In use by mbpoll (PID 42) @@home");
    EXPECT_EQ(statusRefreshes, 1);

    connectTo("good");
    EXPECT_EQ(status(), "SEARCHING 0");
    EXPECT_EQ(panel->openFailureReason(), "");
    EXPECT_EQ(panel->statusBox()->tooltip(), nullptr);
    EXPECT_GT(statusRefreshes, 1);
}

// A device that does not answer at a fixed address gets a reason line as an open failure does;
// it goes once the device answers.
TEST_F(ConnectionPanel, NoAnswerSaysWhatToCheck)
{
    setAuto(false);
    panel->addressInput()->value("7");
    connectTo("good");
    panel->identificationFailed();
    EXPECT_EQ(status(), "NO_ANSWER");
    EXPECT_EQ(panel->openFailureReason(), vetla::gui::noAnswerReason(7));
    EXPECT_NE(panel->openFailureReason().find("A/B wiring"), std::string::npos);

    panel->uncheckAuto(); // the identification found the device after all
    EXPECT_EQ(panel->openFailureReason(), "");
}

// A port that fails where it stands says so and stays closed; a port that went away (an adapter
// pulled out) says so, is looked for once per period without blocking, and is connected again
// when it is back under the same name.
TEST_F(ConnectionPanel, APortThatWentAwayIsConnectedAgainWhenItComesBack)
{
    using vetla::protocol::never;
    bool present = true;
    int looks = 0;
    panel->portPresent = [&](const std::string&) {
        ++looks;
        return present;
    };
    setAuto(false);

    connectTo("good");
    panel->port.failWith(uartError::readFailed);
    panel->portFailureRefresh();
    EXPECT_EQ(status(), "READ_FAILED");
    EXPECT_EQ(panel->openFailureReason(), vetla::gui::portFailureReason(false, true));
    EXPECT_EQ(panel->portReturnDue(), never) << "a port still there is not watched";
    EXPECT_FALSE(panel->stepPortReturn(5'000'000));

    connectTo("good");
    present = false;
    panel->port.failWith(uartError::readFailed);
    panel->portFailureRefresh();
    EXPECT_EQ(status(), "PORT_GONE");
    EXPECT_EQ(panel->openFailureReason(), vetla::gui::portFailureReason(true, true));
    EXPECT_TRUE(panel->connectButton()->active());
    EXPECT_TRUE(panel->disconnectButton()->active()) << "to stop waiting for the port";

    constexpr vetla::protocol::Microseconds start = 10'000'000;
    looks = 0;
    EXPECT_FALSE(panel->stepPortReturn(start));
    EXPECT_EQ(looks, 1);
    EXPECT_EQ(panel->portReturnDue(), start + vetla::gui::portLookPeriod);
    present = true;
    EXPECT_FALSE(panel->stepPortReturn(start + vetla::gui::portLookPeriod - 1)) << "not looked for before its time";
    EXPECT_EQ(looks, 1);
    EXPECT_TRUE(panel->stepPortReturn(start + vetla::gui::portLookPeriod));
    EXPECT_TRUE(panel->port.isOpen());
    EXPECT_EQ(status(), "SEARCHING 0");
    EXPECT_EQ(panel->openFailureReason(), vetla::gui::reconnectedReason());
    EXPECT_EQ(panel->portReturnDue(), never);
    EXPECT_TRUE(panel->disconnectButton()->active());

    // Back, but not to be opened yet (the device's permission comes a moment later): the
    // reason is shown and the next look tries again.
    present = false;
    panel->port.failWith(uartError::readFailed);
    panel->portFailureRefresh();
    panel->portInput()->value("missing");
    present = true;
    EXPECT_FALSE(panel->stepPortReturn(start));
    EXPECT_EQ(status(), "COULD_NOT_OPEN_DEVICE");
    EXPECT_EQ(panel->portReturnDue(), start + vetla::gui::portLookPeriod);
    EXPECT_TRUE(panel->disconnectButton()->active());
    panel->portInput()->value("good");
    EXPECT_TRUE(panel->stepPortReturn(start + vetla::gui::portLookPeriod));
    EXPECT_EQ(status(), "SEARCHING 0");

    // Gone again, then Disconnect: the watch ends with it.
    present = false;
    panel->port.failWith(uartError::writeFailed);
    panel->portFailureRefresh();
    EXPECT_EQ(status(), "PORT_GONE");
    press(panel->disconnectButton());
    EXPECT_EQ(panel->portReturnDue(), never);
    EXPECT_EQ(status(), "NOT_CONNECTED");
    expectClosedLayout();
    present = true;
    EXPECT_FALSE(panel->stepPortReturn(start + 10 * vetla::gui::portLookPeriod));
    EXPECT_FALSE(panel->port.isOpen());
}

TEST_F(ConnectionPanel, EnterInThePortBoxConnects)
{
    panel->portInput()->value("good");
    panel->portInput()->take_focus();
    vetla::test::pressEnter(*window);
    EXPECT_EQ(status(), "SEARCHING 0");
    EXPECT_EQ(FakeUart::lastPortName, "good");
    // While connected, Enter there does nothing.
    FakeUart::lastPortName.clear();
    panel->portInput()->take_focus();
    vetla::test::pressEnter(*window);
    EXPECT_EQ(FakeUart::lastPortName, "");
    EXPECT_EQ(FakeUart::openHandles, 1);
}

} // namespace
