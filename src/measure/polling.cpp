// SPDX-License-Identifier: GPL-3.0-or-later
#include "polling.h"

#include "core/apptexts.h"
#include "core/clock.h"
#include "conversions.h"
#include "core/notices.h"
#include "link/readmodule.h"
#include "link/seriallink.h"
#include "measurementrecord.h"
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

void Poller::moduleAnswered(NoticeSource module, bool valid)
{
    if (m_unattended)
        m_model.setModuleFault(module, !valid);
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
    if (m_model.channelOn(Channel::Flow))
        co_await readFlow();
    if (m_model.channelOn(Channel::Ph))
        co_await readPh();
    if (m_model.channelOn(Channel::Therm))
        co_await readThermistors();
    m_lease.release();
    if (m_listener && !m_readings.empty()) {
        m_readings.at = now();
        m_listener->cycleFinished(m_readings);
    }
}

Task<void> Poller::ReadFlowModule()
{
    m_unattended = m_model.mode() == WatchMode::Unattended;
    co_await readFlow();
    m_lease.release();
}

Task<void> Poller::ReadPhModule()
{
    m_unattended = m_model.mode() == WatchMode::Unattended;
    co_await readPh();
    m_lease.release();
}

Task<void> Poller::ReadThermistors()
{
    m_unattended = m_model.mode() == WatchMode::Unattended;
    co_await readThermistors();
    m_lease.release();
}

Task<void> Poller::readFlow()
{
    const Read r = co_await readValue(u'5');
    if (r.skipped)
        co_return;
    if (r.result.outcome == ReadResult::NoValidReply) {
        moduleAnswered(NoticeSource::FlowModule, false);
        co_await tell(NoticeSource::FlowModule, AppTexts::FlowFail);
        if (!m_unattended)
            switchOff(Channel::Flow);
        co_return;
    }
    if (!r.value)
        co_return;
    moduleAnswered(NoticeSource::FlowModule, true);
    CalcFlow(m_rec, *r.value);
    m_model.setReadout(Readout::Hz, numberToText(m_rec.FlowHz));
    m_model.setReadout(Readout::LitersPerMin, numberToText(m_rec.LitersPerMin));
    m_model.setBar(Bar::Flow, m_rec.LitersPerMin);
    m_model.setReadout(Readout::Liters, numberToText(m_rec.TotalLiters));
    m_model.setBar(Bar::Liters, m_rec.TotalLiters);
    accepted(Quantity::FlowHz, m_rec.FlowHz);
    accepted(Quantity::FlowLpm, m_rec.LitersPerMin);
    accepted(Quantity::TotalLiters, m_rec.TotalLiters);
}

Task<void> Poller::readPh()
{
    const Read r = co_await readValue(u'6');
    if (r.skipped)
        co_return;
    if (r.result.outcome == ReadResult::NoValidReply) {
        moduleAnswered(NoticeSource::PhModule, false);
        co_await tell(NoticeSource::PhModule, AppTexts::PhFail);
        if (!m_unattended)
            switchOff(Channel::Ph);
        co_return;
    }
    if (!r.value)
        co_return;
    moduleAnswered(NoticeSource::PhModule, true);
    StorePhReading(m_rec, *r.value);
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

Task<void> Poller::readThermistors()
{
    struct Thermistor
    {
        QChar address;
        NoticeSource source;
        double MeasurementRecord::*field;
        Readout readout;
        Bar bar;
        Quantity quantity;
    };
    static const Thermistor thermistors[] = {
        {u'1', NoticeSource::Thermistor1, &MeasurementRecord::Therm1, Readout::Therm1, Bar::Therm1,
         Quantity::Therm1},
        {u'2', NoticeSource::Thermistor2, &MeasurementRecord::Therm2, Readout::Therm2, Bar::Therm2,
         Quantity::Therm2},
        {u'3', NoticeSource::Thermistor3, &MeasurementRecord::Therm3, Readout::Therm3, Bar::Therm3,
         Quantity::Therm3},
    };
    for (int i = 0; i < 3; ++i) {
        const Thermistor &t = thermistors[i];
        const Read r = co_await readValue(t.address);
        if (r.skipped)
            co_return;
        if (r.result.outcome == ReadResult::NoValidReply) {
            moduleAnswered(t.source, false);
            co_await tell(t.source, AppTexts::thermistorFail(i + 1));
            if (i == 2 && !m_unattended)
                switchOff(Channel::Therm);
            continue;
        }
        if (!r.value) {
            // Attended, the thermistors after this one wait for the next
            // cycle; unattended, one module's bad reply costs the others
            // nothing.
            if (m_unattended)
                continue;
            co_return;
        }
        moduleAnswered(t.source, true);
        m_rec.*t.field = *r.value;
        m_model.setReadout(t.readout, numberToText(m_rec.*t.field));
        m_model.setBar(t.bar, m_rec.*t.field);
        accepted(t.quantity, m_rec.*t.field);
    }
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
