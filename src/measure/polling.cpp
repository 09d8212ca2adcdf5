// SPDX-License-Identifier: GPL-3.0-or-later
#include "polling.h"

#include "conversions.h"
#include "core/apptexts.h"
#include "core/clock.h"
#include "core/notices.h"
#include "link/readmodule.h"
#include "link/seriallink.h"
#include "measurementrecord.h"
#include "modules.h"
#include "monitormodel.h"
#include "textforms.h"

#include <optional>

// The value of a read, or nothing when the read ends without one. A field
// that is no number (line noise after a "*") ends the read quietly, as an
// empty field does: nothing stored, nothing shown.
struct Poller::Read
{
    ReadResult result;
    std::optional<double> value;
    // When the exchange began: a fault counts from its first failed one.
    Clock::Monotonic at{};
    // Unattended, with the line down: nothing was read, nothing is told.
    bool skipped = false;
};

Poller::Poller(MeasurementRecord &record, SerialLink &link, MonitorModel &model, Notices &notices)
    : m_rec(record), m_link(link), m_model(model), m_notices(notices)
{
}

void Poller::setListener(ReadingListener *listener, const Clock *clock)
{
    m_listener = listener;
    // The clock also stamps the values' ages: a listener that goes leaves it.
    if (clock)
        m_clock = clock;
}

Task<Poller::Read> Poller::readValue(QChar address)
{
    // Each co_await a statement of its own: the compiler mishandles a
    // co_await inside a braced initializer.
    if (!m_lease.held())
        m_lease = co_await m_link.acquire();
    Read r;
    // Unattended, nothing is sent on a closed line, nor at the calibration
    // line settings, where address 1 is the calibration module and the
    // others are silent: the values grow old rather than wrong.
    if (m_unattended &&
        (!m_link.comm().isOpen() || m_link.lineSettings() == LineSettingsKind::Calibration)) {
        r.skipped = true;
        co_return r;
    }
    r.at = monotonic();
    r.result = co_await ReadModule(m_link, m_lease, address);
    // A read the line went away under says nothing of the module.
    if (m_unattended && !m_link.comm().isOpen()) {
        r.skipped = true;
        co_return r;
    }
    if (r.result.outcome == ReadResult::ValueRead)
        r.value = moduleValueToNumber(r.result.field);
    co_return r;
}

Task<void> Poller::tell(NoticeSource source, const QString &text)
{
    // An operator's answer may take a while: the line is free meanwhile.
    // Unattended, the notice is acknowledged at once, and the cycle keeps
    // the line to its end.
    if (!m_unattended)
        m_lease.release();
    co_await m_notices.raise(source, text, AppTexts::AppTitle);
}

QDateTime Poller::now() const
{
    return m_clock ? m_clock->now() : QDateTime::currentDateTime();
}

Clock::Monotonic Poller::monotonic() const
{
    return m_clock ? m_clock->monotonic() : std::chrono::steady_clock::now();
}

void Poller::moduleAnswered(Module module, bool valid, Clock::Monotonic exchangeAt)
{
    if (m_unattended)
        m_model.setModuleFault(module, !valid, exchangeAt);
}

void Poller::accepted(Quantity quantity, double value)
{
    m_readings[quantity] = value;
    m_model.readingAccepted(quantity, now());
    if (m_listener)
        m_listener->readingAccepted(quantity, value);
}

void Poller::PollCycle()
{
    // A mode asked for comes in force only between cycles; every tick
    // counts towards the values' age, whether or not a cycle starts.
    const bool starts = !cycleInProgress() && !m_link.leased();
    if (starts)
        m_model.applyRequestedMode();
    m_model.cycleTicked(now());
    if (!starts)
        return;
    m_cycle = runCycle();
    m_cycle.start();
}

Task<void> Poller::runCycle()
{
    m_readings = {};
    m_unattended = m_model.mode() == WatchMode::Unattended;
    // Each switch is read when its step comes: the operator may have changed
    // it while an earlier step waited for its reply or its notice.
    for (Channel channel : {Channel::Flow, Channel::Ph, Channel::Therm}) {
        if (m_model.channelOn(channel))
            co_await readChannel(channel);
    }
    m_lease.release();
    if (m_listener && !m_readings.empty()) {
        m_readings.at = now();
        m_listener->cycleFinished(m_readings);
    }
}

Task<void> Poller::readChannelAlone(Channel channel)
{
    m_unattended = m_model.mode() == WatchMode::Unattended;
    co_await readChannel(channel);
    m_lease.release();
}

Task<void> Poller::ReadFlowModule()
{
    return readChannelAlone(Channel::Flow);
}

Task<void> Poller::ReadPhModule()
{
    return readChannelAlone(Channel::Ph);
}

Task<void> Poller::ReadThermistors()
{
    return readChannelAlone(Channel::Therm);
}

namespace {
QString readFailText(Module module)
{
    switch (module) {
    case Module::Flow:
        return AppTexts::FlowFail;
    case Module::Ph:
        return AppTexts::PhFail;
    case Module::Therm1:
        return AppTexts::thermistorFail(1);
    case Module::Therm2:
        return AppTexts::thermistorFail(2);
    case Module::Therm3:
        return AppTexts::thermistorFail(3);
    case Module::Calibration:
        break;
    }
    return {};
}

// The last module read under the channel's switch: its failure takes the
// channel off (the thermistors before it leave it on).
bool lastOfChannel(const ModuleSpec &module)
{
    const ModuleSpec *last = nullptr;
    for (const ModuleSpec &m : LineModules) {
        if (m.channel == module.channel)
            last = &m;
    }
    return last == &module;
}
} // namespace

Task<Poller::Read> Poller::readModule(const ModuleSpec &module)
{
    const Read r = co_await readValue(QLatin1Char(module.address));
    if (r.skipped)
        co_return r;
    if (r.result.outcome == ReadResult::NoValidReply) {
        moduleAnswered(module.module, false, r.at);
        co_await tell(module.noticeSource, readFailText(module.module));
        if (!m_unattended && lastOfChannel(module))
            switchOff(*module.channel);
    } else {
        // A reply with no number in it is no more use than none: the module
        // is in fault as long as that is all it sends. Attended, it is
        // quiet as it always was.
        moduleAnswered(module.module, r.value.has_value(), r.at);
    }
    co_return r;
}

Task<void> Poller::readChannel(Channel channel)
{
    for (const ModuleSpec &m : LineModules) {
        if (m.channel != channel)
            continue;
        const Read r = co_await readModule(m);
        // Nothing read on a line that is down: nor from the modules after it.
        if (r.skipped)
            co_return;
        if (r.result.outcome == ReadResult::NoValidReply)
            continue;
        if (!r.value) {
            // Attended, the modules after this one wait for the next cycle;
            // unattended, one module's bad reply costs the others nothing.
            if (m_unattended)
                continue;
            co_return;
        }
        take(m, *r.value);
    }
}

void Poller::take(const ModuleSpec &module, double value)
{
    switch (*module.channel) {
    case Channel::Flow:
        takeFlow(value);
        return;
    case Channel::Ph:
        takePh(value);
        return;
    case Channel::Therm:
        takeThermistor(quantitySpec(*module.quantities[0]), value);
        return;
    }
}

void Poller::takeFlow(double value)
{
    CalcFlow(m_rec, value);
    m_model.setReadout(Readout::Hz, numberToText(m_rec.FlowHz));
    m_model.setReadout(Readout::LitersPerMin, numberToText(m_rec.LitersPerMin));
    m_model.setBar(Bar::Flow, m_rec.LitersPerMin);
    m_model.setReadout(Readout::Liters, numberToText(m_rec.TotalLiters));
    m_model.setBar(Bar::Liters, m_rec.TotalLiters);
    accepted(Quantity::FlowHz, m_rec.FlowHz);
    accepted(Quantity::FlowLpm, m_rec.LitersPerMin);
    accepted(Quantity::TotalLiters, m_rec.TotalLiters);
}

void Poller::takePh(double value)
{
    StorePhReading(m_rec, value);
    m_model.setReadout(Readout::mV, numberToText(m_rec.PhMillivolts));
    CalcPh(m_rec);
    m_model.setReadout(Readout::pH, numberToText(m_rec.PhValue));
    // The pH was just computed at the temperature taken the time before.
    const bool computedAtFreshTemp = m_phTempFresh;
    TakePhTemp(m_rec);
    m_model.setReadout(Readout::Temp, numberToText(m_rec.PhTemp));
    // Unattended, the temperature is fresh only as its thermistor is, and a
    // pH computed at a stale one is no fresh pH. With the thermistors off,
    // the pH is computed at the temperature held, as the operator chose.
    const bool thermistorsOn = m_model.channelOn(Channel::Therm);
    m_phTempFresh = thermistorsOn && m_model.fresh(m_model.phTemperatureSource());
    accepted(Quantity::PhMillivolts, m_rec.PhMillivolts);
    if (!m_unattended || computedAtFreshTemp || !thermistorsOn)
        accepted(Quantity::Ph, m_rec.PhValue);
    if (!m_unattended || m_phTempFresh)
        accepted(Quantity::PhTemp, m_rec.PhTemp);
}

void Poller::takeThermistor(const QuantitySpec &quantity, double value)
{
    m_rec.*quantity.field = value;
    m_model.setReadout(quantity.readout, numberToText(value));
    m_model.setBar(quantity.bar, value);
    accepted(quantity.quantity, value);
}

void Poller::switchOff(Channel channel)
{
    ChannelSwitched(channel, false);
    m_model.switchedOffAfterFailure(channel);
}

void Poller::ChannelSwitched(Channel channel, bool on)
{
    m_model.setChannel(channel, on);
    switch (channel) {
    case Channel::Flow:
        if (!on) {
            m_model.setReadout(Readout::Hz, {});
            m_model.setReadout(Readout::LitersPerMin, {});
            m_model.setReadout(Readout::Liters, {});
            m_model.clearBar(Bar::Flow);
            m_model.clearBar(Bar::Liters);
        }
        break;
    case Channel::Ph:
        if (!on) {
            m_model.setReadout(Readout::mV, {});
            m_model.setReadout(Readout::Temp, {});
            m_model.setReadout(Readout::pH, {});
        }
        break;
    case Channel::Therm:
        if (!on) {
            for (Readout r : {Readout::Therm1, Readout::Therm2, Readout::Therm3})
                m_model.setReadout(r, {});
            for (Bar b : {Bar::Therm1, Bar::Therm2, Bar::Therm3})
                m_model.clearBar(b);
        }
        break;
    }
}

void Poller::ResetTotaliser()
{
    m_rec.PulseTotal = 0;
}
