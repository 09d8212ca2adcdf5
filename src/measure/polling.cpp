// SPDX-License-Identifier: GPL-3.0-or-later
#include "polling.h"

#include "apptexts.h"
#include "conversions.h"
#include "link/operatordialogs.h"
#include "link/readmodule.h"
#include "link/seriallink.h"
#include "measurementrecord.h"
#include "textforms.h"

#include <optional>

namespace {

// The value of a read, or nothing when the read ends without one. A field
// that is no number (line noise after a "*") ends the read quietly, as an
// empty field does: nothing stored, nothing shown.
struct Read
{
    ReadResult result;
    std::optional<double> value;
};

Read readValue(SerialLink &link, QChar address)
{
    Read r{ReadModule(link, address), std::nullopt};
    if (r.result.outcome == ReadResult::ValueRead)
        r.value = moduleValueToNumber(r.result.field);
    return r;
}

} // namespace

Poller::Poller(MeasurementRecord &record, SerialLink &link, MeasurementDisplay &display)
    : m_rec(record), m_link(link), m_display(display)
{
}

void Poller::tell(const QString &text)
{
    m_link.dialogs().message(text, AppTexts::AppTitle);
}

void Poller::PollCycle()
{
    ReentryGuard::Scope cycle(m_cycle);
    if (!cycle.entered() || m_link.exchangeGuard().busy())
        return;
    // Each switch is read when its step comes: a message box of an earlier
    // step may have let the operator change it.
    if (isOn(m_rec.FlowOn))
        ReadFlowModule();
    if (isOn(m_rec.PhOn))
        ReadPhModule();
    if (isOn(m_rec.ThermOn))
        ReadThermistors();
}

void Poller::ReadFlowModule()
{
    const Read r = readValue(m_link, u'5');
    if (r.result.outcome == ReadResult::NoValidReply) {
        tell(AppTexts::FlowFail);
        m_display.switchChannelOff(Channel::Flow);
        return;
    }
    if (!r.value)
        return;
    CalcFlow(m_rec, *r.value);
    m_display.setReadout(Readout::Hz, numberToText(m_rec.FlowHz));
    m_display.setReadout(Readout::LitersPerMin, numberToText(m_rec.LitersPerMin));
    m_display.setBar(Bar::Flow, m_rec.LitersPerMin);
    m_display.setReadout(Readout::Liters, numberToText(m_rec.TotalLiters));
    m_display.setBar(Bar::Liters, m_rec.TotalLiters);
}

void Poller::ReadPhModule()
{
    const Read r = readValue(m_link, u'6');
    if (r.result.outcome == ReadResult::NoValidReply) {
        tell(AppTexts::PhFail);
        m_display.switchChannelOff(Channel::Ph);
        return;
    }
    if (!r.value)
        return;
    StorePhReading(m_rec, *r.value);
    m_display.setReadout(Readout::mV, numberToText(m_rec.PhMillivolts));
    CalcPh(m_rec);
    m_display.setReadout(Readout::pH, numberToText(m_rec.PhValue));
    TakePhTemp(m_rec);
    m_display.setReadout(Readout::Temp, numberToText(m_rec.PhTemp));
}

void Poller::ReadThermistors()
{
    struct Thermistor
    {
        QChar address;
        double MeasurementRecord::*field;
        Readout readout;
        Bar bar;
    };
    static const Thermistor thermistors[] = {
        {u'1', &MeasurementRecord::Therm1, Readout::Therm1, Bar::Therm1},
        {u'2', &MeasurementRecord::Therm2, Readout::Therm2, Bar::Therm2},
        {u'3', &MeasurementRecord::Therm3, Readout::Therm3, Bar::Therm3},
    };
    for (int i = 0; i < 3; ++i) {
        const Thermistor &t = thermistors[i];
        const Read r = readValue(m_link, t.address);
        if (r.result.outcome == ReadResult::NoValidReply) {
            tell(AppTexts::thermistorFail(i + 1));
            if (i == 2)
                m_display.switchChannelOff(Channel::Therm);
            continue;
        }
        if (!r.value)
            return; // the thermistors after this one wait for the next cycle
        m_rec.*t.field = *r.value;
        m_display.setReadout(t.readout, numberToText(m_rec.*t.field));
        m_display.setBar(t.bar, m_rec.*t.field);
    }
}

void Poller::ChannelSwitched(Channel channel, bool on)
{
    const qint16 flag = on ? SwitchOn : SwitchOff;
    switch (channel) {
    case Channel::Flow:
        m_rec.FlowOn = flag;
        if (!on) {
            m_display.setReadout(Readout::Hz, {});
            m_display.setReadout(Readout::LitersPerMin, {});
            m_display.setReadout(Readout::Liters, {});
            m_display.clearBar(Bar::Flow);
            m_display.clearBar(Bar::Liters);
        }
        break;
    case Channel::Ph:
        m_rec.PhOn = flag;
        if (!on) {
            m_display.setReadout(Readout::mV, {});
            m_display.setReadout(Readout::Temp, {});
            m_display.setReadout(Readout::pH, {});
        }
        break;
    case Channel::Therm:
        m_rec.ThermOn = flag;
        if (!on) {
            for (Readout r : {Readout::Therm1, Readout::Therm2, Readout::Therm3})
                m_display.setReadout(r, {});
            for (Bar b : {Bar::Therm1, Bar::Therm2, Bar::Therm3})
                m_display.clearBar(b);
        }
        break;
    }
}

void Poller::ResetTotaliser()
{
    m_rec.PulseTotal = 0;
}
