// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "fuzzrun.h"

#include <QMap>
#include <QStringList>
#include <optional>

// What one polling cycle must have done, worked out afterwards from the
// bytes each of its exchanges took: which commands went out and in which
// order, which messages were shown, which channels went off, and what the
// record, the read-outs and the bars hold. Taken before the cycle runs.
class CycleCheck
{
public:
    explicit CycleCheck(const FuzzRun &run);
    void verify(const FuzzRun &run) const;

private:
    struct Expected
    {
        QStringList commands;
        QStringList messages;
        bool flowOff = false;
        bool phOff = false;
        bool thermOff = false;
        std::optional<double> flow;
        std::optional<double> millivolts;
        std::optional<double> therm[3];
    };

    Expected expect(const FuzzRun &run) const;
    void verifyFlow(const FuzzRun &run, const Expected &e) const;
    void verifyPh(const FuzzRun &run, const Expected &e) const;
    void verifyThermistors(const FuzzRun &run, const Expected &e) const;
    void verifyReadout(const FuzzRun &run, Readout readout, bool blank, double value,
                       bool changed) const;
    void verifyBar(const FuzzRun &run, Bar bar, bool cleared, double value, bool changed) const;

    MeasurementRecord m_before;
    QMap<Readout, QString> m_readouts;
    QMap<Bar, double> m_bars;
    std::size_t m_exchanges;
    qsizetype m_messages;
    bool m_open;
};
