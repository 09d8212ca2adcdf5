// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitormodel.h"

#include "conversions.h"

#include <utility>

MonitorModel::MonitorModel(MeasurementRecord &record, QObject *parent)
    : QObject(parent), m_rec(record)
{
    m_readouts.fill(UnreadText);
}

qint16 &MonitorModel::flag(Channel channel)
{
    switch (channel) {
    case Channel::Flow:
        return m_rec.FlowOn;
    case Channel::Ph:
        return m_rec.PhOn;
    case Channel::Therm:
        break;
    }
    return m_rec.ThermOn;
}

qint16 MonitorModel::flag(Channel channel) const
{
    return const_cast<MonitorModel *>(this)->flag(channel);
}

bool MonitorModel::channelOn(Channel channel) const
{
    return isOn(flag(channel));
}

bool MonitorModel::setChannel(Channel channel, bool on)
{
    const qint16 value = on ? SwitchOn : SwitchOff;
    if (flag(channel) == value)
        return false;
    flag(channel) = value;
    if (on)
        m_switchedOn.at(static_cast<std::size_t>(channel)) = m_cycle;
    emit channelChanged(channel, on);
    tellFreshness();
    return true;
}

void MonitorModel::switchedOffAfterFailure(Channel channel)
{
    emit channelSwitchedOff(channel);
}

OptionIndex MonitorModel::thermistor() const
{
    return static_cast<OptionIndex>(m_rec.ThermSelect - 1);
}

void MonitorModel::chooseThermistor(OptionIndex index)
{
    const qint16 before = m_rec.ThermSelect;
    optTherm_Click(m_rec, index);
    if (m_rec.ThermSelect != before)
        emit thermistorChanged(thermistor());
}

void MonitorModel::setPlotting(bool on)
{
    if (on == m_plotting)
        return;
    m_plotting = on;
    emit plottingChanged(on);
}

void MonitorModel::setCalTemperatureText(const QString &text)
{
    if (text == m_calTemperatureText)
        return;
    m_calTemperatureText = text;
    emit calTemperatureChanged(text);
}

void MonitorModel::setLogging(bool on)
{
    if (on == m_logging)
        return;
    m_logging = on;
    emit loggingChanged(on);
}

void MonitorModel::setLineState(LineState state)
{
    if (state == m_lineState)
        return;
    m_lineState = state;
    emit lineStateChanged(state);
}

QString MonitorModel::readoutText(Readout readout) const
{
    return m_readouts.at(static_cast<std::size_t>(readout));
}

void MonitorModel::setReadout(Readout readout, const QString &text)
{
    m_readouts.at(static_cast<std::size_t>(readout)) = text;
    emit readoutChanged(readout, text);
}

void MonitorModel::setBar(Bar bar, double value)
{
    emit barChanged(bar, value);
}

void MonitorModel::clearBar(Bar bar)
{
    emit barCleared(bar);
}

void MonitorModel::requestMode(WatchMode mode)
{
    if (mode == m_requestedMode)
        return;
    m_requestedMode = mode;
    emit modeRequested(mode);
}

void MonitorModel::applyRequestedMode()
{
    if (m_requestedMode == m_mode)
        return;
    m_mode = m_requestedMode;
    if (m_mode == WatchMode::Attended) {
        // An operator answers for the modules from here on: what was in
        // fault or stale is no longer marked.
        for (Module m : std::exchange(m_faults, {}))
            emit moduleFaultChanged(m, false);
    }
    tellFreshness();
    emit modeChanged(m_mode);
}

void MonitorModel::cycleTicked(const QDateTime &at)
{
    ++m_cycle;
    m_lastTick = at;
    tellFreshness();
}

void MonitorModel::readingAccepted(Quantity quantity, const QDateTime &at)
{
    Age &a = m_ages.at(static_cast<std::size_t>(quantity));
    a.cycle = m_cycle;
    a.at = at;
    if (a.stale) {
        a.stale = false;
        emit freshnessChanged(quantity, true);
    }
}

bool MonitorModel::fresh(Quantity quantity) const
{
    if (m_mode == WatchMode::Attended)
        return true;
    // A channel switched off reads nothing: its last value is no news.
    if (!channelOn(channelOf(quantity)))
        return false;
    // The pH temperature, and the pH computed at it, are as old as the
    // thermistor they come from, while the thermistors are read.
    if ((quantity == Quantity::PhTemp || quantity == Quantity::Ph) && channelOn(Channel::Therm) &&
        !youngEnough(phTemperatureSource()))
        return false;
    return youngEnough(quantity);
}

bool MonitorModel::youngEnough(Quantity quantity) const
{
    const Age &a = m_ages.at(static_cast<std::size_t>(quantity));
    return a.cycle >= 0 && m_cycle - a.cycle <= FreshCycles;
}

bool MonitorModel::stale(Quantity quantity) const
{
    return m_ages.at(static_cast<std::size_t>(quantity)).stale;
}

bool MonitorModel::waitingFirstChance(Quantity quantity) const
{
    const auto within = [this](Channel channel, qint64 cycles) {
        const qint64 on = m_switchedOn.at(static_cast<std::size_t>(channel));
        return on >= 0 && m_cycle - on <= cycles;
    };
    if (within(channelOf(quantity), FreshCycles))
        return true;
    // The pH is read before the thermistors: the first pH computed at a
    // thermistor's reading comes the cycle after that reading.
    return (quantity == Quantity::Ph || quantity == Quantity::PhTemp) &&
           channelOn(Channel::Therm) && within(Channel::Therm, FreshCycles + 1);
}

Quantity MonitorModel::phTemperatureSource() const
{
    switch (m_rec.ThermSelect) {
    case 2:
        return Quantity::Therm2;
    case 3:
        return Quantity::Therm3;
    default:
        return Quantity::Therm1;
    }
}

std::optional<QDateTime> MonitorModel::lastAccepted(Quantity quantity) const
{
    const Age &a = m_ages.at(static_cast<std::size_t>(quantity));
    if (a.cycle < 0)
        return std::nullopt;
    return a.at;
}

void MonitorModel::tellFreshness()
{
    for (std::size_t i = 0; i < QuantityCount; ++i) {
        const auto q = static_cast<Quantity>(i);
        Age &a = m_ages[i];
        const bool stale = !fresh(q) && !(channelOn(channelOf(q)) && waitingFirstChance(q));
        if (stale == a.stale && !stale)
            continue;
        a.stale = stale;
        emit freshnessChanged(q, !stale);
    }
}

bool MonitorModel::moduleFault(Module module) const
{
    return m_faults.contains(module);
}

void MonitorModel::setModuleFault(Module module, bool fault,
                                  std::optional<Clock::Monotonic> exchangeAt)
{
    if (fault == m_faults.contains(module))
        return;
    if (fault) {
        m_faultSince.at(static_cast<std::size_t>(module)) = exchangeAt;
        m_faults.append(module);
    } else {
        m_faults.removeAll(module);
    }
    emit moduleFaultChanged(module, fault);
}

std::optional<Clock::Monotonic> MonitorModel::moduleFaultSince(Module module) const
{
    if (!moduleFault(module))
        return std::nullopt;
    return m_faultSince.at(static_cast<std::size_t>(module));
}

QList<Module> MonitorModel::modulesInFault() const
{
    return m_faults;
}
