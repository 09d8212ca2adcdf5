// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitormodel.h"

#include "conversions.h"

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
    emit channelChanged(channel, on);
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
