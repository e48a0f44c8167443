// The call operators of the window's functors: each computes a text with DisplayTexts or
// changes polling with PollTable, then hands the result to a widget. Included by Korvant.hpp.
#pragma once

#include "Korvant.hpp"

namespace vetla::gui {

namespace korvantdetail {

// Copies both the text and the unit of a computed value into one value box; most single-box
// callbacks below, and showScaled, go through here.
inline void show(Value* value, const ShownValue& shown)
{
    value->set(shown.text, shown.unit);
}

// Where each scaled quantity is shown; the three AC voltage phases share one box.
inline void showScaled(Values& page, Quantity quantity, const ShownValue& shown)
{
    // Phases A, B and C fill slots 0, 1 and 2 of the shared phase box. A quantity no case names
    // falls out of the switch and leaves the page unchanged.
    switch (quantity) {
    case Quantity::AcVoltageA:
        page.setPhase(0, shown.text, shown.unit);
        return;
    case Quantity::AcVoltageB:
        page.setPhase(1, shown.text, shown.unit);
        return;
    case Quantity::AcVoltageC:
        page.setPhase(2, shown.text, shown.unit);
        return;
    case Quantity::AcCurrent:
        show(page.liveValues[liveValue::acCurrent], shown);
        return;
    case Quantity::AcPower:
        show(page.liveValues[liveValue::acPower], shown);
        return;
    case Quantity::Frequency:
        show(page.liveValues[liveValue::frequency], shown);
        return;
    case Quantity::PowerFactor:
        // PowerFactor fills the power factor target box, not the cosphi box, which CosphiCallback
        // fills from its own entry.
        show(page.liveValues[liveValue::powerFactorTarget], shown);
        return;
    case Quantity::EnergyProduction:
        show(page.liveValues[liveValue::energy], shown);
        return;
    case Quantity::DcVoltage:
        show(page.liveValues[liveValue::dcVoltage], shown);
        return;
    case Quantity::DcPower:
        show(page.liveValues[liveValue::dcPower], shown);
        return;
    }
}

} // namespace korvantdetail

// One template serves every scaled quantity. Q supplies the quantity at compile time, and
// scaledEntryText is handed the whole poll table as well as the answer to build the text.
template <class Uart, class Time>
template <class Q>
void Korvant<Uart, Time>::ScaledValueCallback<Q>::operator()(const Response& answer) const
{
    korvantdetail::showScaled(*window->values, Q::quantity, scaledEntryText<Q>(window->pollTable, answer));
}

// The answer goes through temperatureText even when it is empty, so what the box shows after a
// lost answer is decided there.
template <class Uart, class Time>
void Korvant<Uart, Time>::TemperatureCallback::operator()(const Response& answer) const
{
    korvantdetail::show(window->values->liveValues[liveValue::temperature], temperatureText(answer));
}

template <class Uart, class Time>
void Korvant<Uart, Time>::PmaxCallback::operator()(const Response& answer) const
{
    korvantdetail::show(window->values->liveValues[liveValue::pmax], pmaxText(answer));
}

// Night shutdown and start countdown both format through secondsText; only the target box differs.
template <class Uart, class Time>
void Korvant<Uart, Time>::NightShutdownCallback::operator()(const Response& answer) const
{
    korvantdetail::show(window->values->liveValues[liveValue::nightShutdown], secondsText(answer));
}

template <class Uart, class Time>
void Korvant<Uart, Time>::StartCountdownCallback::operator()(const Response& answer) const
{
    korvantdetail::show(window->values->liveValues[liveValue::startCountdown], secondsText(answer));
}

template <class Uart, class Time>
void Korvant<Uart, Time>::UptimeCallback::operator()(const Response& answer) const
{
    korvantdetail::show(window->values->liveValues[liveValue::uptime], uptimeText(answer));
}

template <class Uart, class Time>
void Korvant<Uart, Time>::CosphiCallback::operator()(const Response& answer) const
{
    korvantdetail::show(window->values->liveValues[liveValue::cosphi], cosphiText(answer));
}

template <class Uart, class Time>
void Korvant<Uart, Time>::DacCallback::operator()(const Response& answer) const
{
    korvantdetail::show(window->values->liveValues[liveValue::dac], dacText(answer));
}

// "RELAY ON" on the Values page and its twin on the Commands page.
template <class Uart, class Time>
void Korvant<Uart, Time>::Event1Callback::operator()(const Response& answer) const
{
    // One relay state drives two lamps, one on each page, so both are gathered into one array and
    // updated in a single loop.
    const std::array<Led*, 2> relayLamps{window->values->leds[statusLed::relayOn], &window->commands->relayLed()};
    // When relayOn yields no value, both lamps are cleared rather than set to false.
    const std::optional<bool> lit = relayOn(answer);
    for (Led* relay : relayLamps) {
        if (lit) {
            relay->set(*lit);
        } else {
            relay->clear();
        }
    }
}

// The four status lamps of the Values page, then "CV MODE" on the Commands page.
template <class Uart, class Time>
void Korvant<Uart, Time>::Event3Callback::operator()(const Response& answer) const
{
    // The array order is what ties lamps to flags below: indexes 0 to 4 must match gridVoltageOk,
    // frequencyOk, inverterWorking, pmaxActive and constantVoltage, so reordering one side means
    // reordering the other.
    const std::array<Led*, 5> lamps{window->values->leds[statusLed::gridVoltageOk],
        window->values->leds[statusLed::frequencyOk], window->values->leds[statusLed::inverterWorking],
        window->values->leds[statusLed::pmaxActive], &window->commands->cvModeLed()};
    const std::optional<StatusLamps> flags = statusLamps(answer);
    // Without flags, all five lamps are cleared, including the Commands page's CV mode lamp.
    if (!flags) {
        for (Led* lamp : lamps) {
            lamp->clear();
        }
        return;
    }
    lamps[0]->set(flags->gridVoltageOk);
    lamps[1]->set(flags->frequencyOk);
    lamps[2]->set(flags->inverterWorking);
    lamps[3]->set(flags->pmaxActive);
    lamps[4]->set(flags->constantVoltage);
}

template <class Uart, class Time>
void Korvant<Uart, Time>::OperatingStateCallback::operator()(const Response& answer) const
{
    Values& page = *window->values;
    const std::optional<std::uint16_t> state = operatingState(answer);
    // Both boxes are blanked together when no state can be read, so neither keeps the previous
    // state's name or number.
    if (!state) {
        page.liveValues[liveValue::operatingStateName]->set("");
        page.liveValues[liveValue::operatingStateNumber]->set("");
        return;
    }
    page.liveValues[liveValue::operatingStateName]->set(operatingStateName(*state));
    // The digits are kept in a page member, so the pointer handed to the box refers to storage
    // that lives with the page, not to a temporary destroyed at the end of the statement.
    page.opStateDigits = operatingStateDigits(*state);
    page.liveValues[liveValue::operatingStateNumber]->set(page.opStateDigits.data());
}

// The answer is not read here. When this runs, the poll table entry already holds it (or holds
// nothing after a loss), because pollStep and forget store the response before calling the
// display.
template <class Uart, class Time>
void Korvant<Uart, Time>::DerTypeCallback::operator()(const Response&) const
{
    window->applyPageAvailability();
}

template <class Uart, class Time>
void Korvant<Uart, Time>::ReductionCallback::operator()(const Response& answer) const
{
    korvantdetail::show(window->statics->values[staticValue::reduction], reductionText(answer));
}

template <class Uart, class Time>
void Korvant<Uart, Time>::FactoryValuesCallback::operator()(const Response& answer) const
{
    Static& page = *window->statics;
    // One answer fills two boxes; without texts, both are blanked together.
    const std::optional<FactoryTexts> texts = factoryTexts(answer);
    page.values[staticValue::bom]->set(texts ? texts->bom : "");
    page.values[staticValue::productionDate]->set(texts ? texts->productionDate : "");
}

template <class Uart, class Time>
void Korvant<Uart, Time>::ReadOperatingData3eCallback::operator()(const Response& answer) const
{
    korvantdetail::show(window->statics->values[staticValue::modulePower], modulePowerText(answer));
}

// The version is the device's own text: the value box shows any '@' in it as it is.
template <class Uart, class Time>
void Korvant<Uart, Time>::SoftwareVersionCallback::operator()(const Response& answer) const
{
    korvantdetail::show(window->statics->values[staticValue::softwareVersion], softwareVersionText(answer));
}

// Every answer of the error-log entry, whatever its kind, and its loss (an empty answer) go to
// the Error page, which decides what to show.
template <class Uart, class Time>
void Korvant<Uart, Time>::ReadErrorCallback::operator()(const Response& answer) const
{
    window->error->showErrorLog(answer);
}

// Answers already held are kept. They are judged against the new intervals at the next poll pass,
// so shortening an interval can make an old answer due, or expired, at once.
template <class Uart, class Time>
void Korvant<Uart, Time>::SliderCallback::operator()(
    const Microseconds& refreshPeriod, const Microseconds& csvPeriod) const
{
    applyPollIntervals(window->pollTable, pollIntervals(refreshPeriod, csvPeriod));
}

template <class Uart, class Time>
void Korvant<Uart, Time>::SendCallback::operator()() const
{
    // Each reset blanks its display immediately. An entry without an answer is always due in
    // pollStep, so these are read again in this order as turns come. Entries already empty are
    // left alone by resetEntry.
    for (const std::size_t entry : getValuesOnceEntries) {
        resetEntry(window->pollTable, entry);
    }
}

template <class Uart, class Time>
void Korvant<Uart, Time>::ErrorButton::operator()() const
{
    // Blanking the error-log entry makes it due again, so it is read once more even though its
    // interval class is Once.
    resetEntry(window->pollTable, pollEntry::errorLog);
}

template <class Uart, class Time>
std::function<void(const vetla::protocol::Response&)> Korvant<Uart, Time>::displayCallback(Display display) const
{
    // Each display kind maps to its functor, copied into a std::function. None yields an empty
    // function, which tellDisplay skips.
    switch (display) {
    case Display::None:
        return {};
    case Display::DerType:
        return derTypeCallback;
    case Display::Reduction:
        return reductionCallback;
    case Display::FactoryValues:
        return factoryValuesCallback;
    case Display::OperatingData3e:
        return readOperatingData3eCallback;
    case Display::SoftwareVersion:
        return softwareVersionCallback;
    case Display::AcCurrent:
        return acCurrentCallback;
    case Display::AcVoltageA:
        return acVoltageACallback;
    case Display::AcVoltageB:
        return acVoltageBCallback;
    case Display::AcVoltageC:
        return acVoltageCCallback;
    case Display::AcPower:
        return acPowerCallback;
    case Display::Frequency:
        return frequencyCallback;
    case Display::PowerFactor:
        return powerFactorCallback;
    case Display::Cosphi:
        return cosphiCallback;
    case Display::Dac:
        return dacCallback;
    case Display::Event1:
        return event1Callback;
    case Display::Event3:
        return event3Callback;
    case Display::EnergyProduction:
        return energyProductionCallback;
    case Display::DcVoltage:
        return dcVoltageCallback;
    case Display::DcPower:
        return dcPowerCallback;
    case Display::Temperature:
        return temperatureCallback;
    case Display::Pmax:
        return pmaxCallback;
    case Display::NightShutdown:
        return nightShutdownCallback;
    case Display::StartCountdown:
        return startCountdownCallback;
    case Display::Uptime:
        return uptimeCallback;
    case Display::OperatingState:
        return operatingStateCallback;
    case Display::ErrorLog:
        return readErrorCallback;
    }
    // Reached for a Display value that no case names; it behaves as None.
    return {};
}

} // namespace vetla::gui
