// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "measure/measurementdisplay.h"
#include "measure/measurementrecord.h"
#include "measure/polling.h"
#include "measure/readings.h"
#include "recordingdisplay.h"

#include <QDateTime>

// Until the poller tells a ReadingListener itself: every read-out the
// polling writes is a reading it accepted, taken from the record it was
// written from, and the end of PollCycle() is the end of the cycle.
class PollingReadings : public RecordingDisplay
{
public:
    PollingReadings(const MeasurementRecord &record, ReadingListener &listener)
        : m_rec(record), m_listener(listener)
    {
    }

    void setReadout(Readout readout, const QString &text) override
    {
        RecordingDisplay::setReadout(readout, text);
        if (text.isEmpty())
            return; // a switch-off clears it
        const auto [quantity, value] = reading(readout);
        m_cycle[quantity] = value;
        m_listener.readingAccepted(quantity, value);
    }

    // One tick of the read timer, as the program's would be.
    void tick(Poller &poller)
    {
        poller.PollCycle();
        m_cycle.at = QDateTime::currentDateTimeUtc();
        m_listener.cycleFinished(m_cycle);
        m_cycle = {};
    }

private:
    std::pair<Quantity, double> reading(Readout r) const
    {
        switch (r) {
        case Readout::Hz:
            return {Quantity::FlowHz, m_rec.FlowHz};
        case Readout::LitersPerMin:
            return {Quantity::FlowLpm, m_rec.LitersPerMin};
        case Readout::Liters:
            return {Quantity::TotalLiters, m_rec.TotalLiters};
        case Readout::mV:
            return {Quantity::PhMillivolts, m_rec.PhMillivolts};
        case Readout::pH:
            return {Quantity::Ph, m_rec.PhValue};
        case Readout::Temp:
            return {Quantity::PhTemp, m_rec.PhTemp};
        case Readout::Therm1:
            return {Quantity::Therm1, m_rec.Therm1};
        case Readout::Therm2:
            return {Quantity::Therm2, m_rec.Therm2};
        case Readout::Therm3:
            return {Quantity::Therm3, m_rec.Therm3};
        }
        return {Quantity::Ph, 0};
    }

    const MeasurementRecord &m_rec;
    ReadingListener &m_listener;
    CycleReadings m_cycle;
};
