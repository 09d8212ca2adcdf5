// SPDX-License-Identifier: GPL-3.0-or-later
#include "cyclecheck.h"

#include "replymodel.h"

#include "core/apptexts.h"
#include "measure/conversions.h"
#include "measure/textforms.h"

#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

bool near(double got, double want, double absolute)
{
    return std::fabs(got - want) <= absolute + 1e-9 * std::fabs(want);
}

std::string joined(const QStringList &list)
{
    return list.join(QStringLiteral(" | ")).toStdString();
}

} // namespace

CycleCheck::CycleCheck(const FuzzRun &run)
    : m_before(run.rec), m_readouts(run.display.readouts), m_bars(run.display.bars),
      m_exchanges(run.comm.exchanges.size()), m_messages(run.dialogs.messages.size()),
      m_open(run.comm.isOpen())
{
}

CycleCheck::Expected CycleCheck::expect(const FuzzRun &run) const
{
    using ReplyModel::Outcome;
    Expected e;
    std::size_t next = m_exchanges;
    // One read transaction as the rules see it: its outcome and the number
    // its field holds, if any.
    const auto read = [&](char address) -> std::pair<Outcome, std::optional<double>> {
        e.commands << QStringLiteral("$%1RD\r").arg(QChar::fromLatin1(address));
        std::string reply;
        if (m_open) {
            check(next < run.comm.exchanges.size(), "the cycle skipped a read its channels ask for",
                  joined(e.commands));
            reply = ReplyModel::replyFor(run.comm.exchanges[next++].read.toStdString());
        } else {
            e.messages << AppTexts::PortNotOpen;
        }
        const ReplyModel::Parsed parsed = ReplyModel::parse(reply);
        std::optional<double> value;
        if (parsed.outcome == Outcome::ValueRead)
            if (const auto text = ReplyModel::decimalText(parsed.field))
                value = std::strtod(text->c_str(), nullptr);
        return {parsed.outcome, value};
    };

    if (isOn(m_before.FlowOn)) {
        const auto [outcome, value] = read('5');
        e.flowOff = outcome == Outcome::NoValidReply;
        if (e.flowOff)
            e.messages << AppTexts::FlowFail;
        e.flow = value;
    }
    if (isOn(m_before.PhOn)) {
        const auto [outcome, value] = read('6');
        e.phOff = outcome == Outcome::NoValidReply;
        if (e.phOff)
            e.messages << AppTexts::PhFail;
        e.millivolts = value;
    }
    if (isOn(m_before.ThermOn)) {
        for (int i = 0; i < 3; ++i) {
            const auto [outcome, value] = read(static_cast<char>('1' + i));
            if (outcome == Outcome::NoValidReply) {
                e.messages << AppTexts::thermistorFail(i + 1);
                e.thermOff = i == 2;
                continue;
            }
            if (!value)
                break;
            e.therm[i] = value;
        }
    }
    return e;
}

void CycleCheck::verify(const FuzzRun &run) const
{
    const Expected e = expect(run);
    QStringList sent;
    for (std::size_t i = m_exchanges; i < run.comm.exchanges.size(); ++i)
        sent << QString::fromLatin1(run.comm.exchanges[i].command);
    check(sent == (m_open ? e.commands : QStringList()), "the cycle's commands",
          "sent " + joined(sent) + ", want " + joined(e.commands));
    const QStringList shown = run.dialogs.messageTexts().mid(m_messages);
    check(shown == e.messages, "the cycle's messages",
          "shown " + joined(shown) + ", want " + joined(e.messages));
    verifyFlow(run, e);
    verifyPh(run, e);
    verifyThermistors(run, e);
}

void CycleCheck::verifyReadout(const FuzzRun &run, Readout readout, bool blank, double value,
                               bool changed) const
{
    const auto &now = run.display.readouts;
    if (blank) {
        check(now.contains(readout) && now.value(readout).isEmpty(),
              "a read-out is not blank after its channel went off");
    } else if (changed) {
        check(now.value(readout) == numberToText(value), "a read-out differs from its record value",
              now.value(readout).toStdString());
    } else {
        check(now.contains(readout) == m_readouts.contains(readout) &&
                  now.value(readout) == m_readouts.value(readout),
              "a read-out changed without an accepted reading", now.value(readout).toStdString());
    }
}

void CycleCheck::verifyBar(const FuzzRun &run, Bar bar, bool cleared, double value,
                           bool changed) const
{
    const auto &now = run.display.bars;
    if (cleared)
        check(now.value(bar, -1) == 0 && run.display.cleared.contains(bar),
              "a bar is not back at 0 after its channel went off");
    else if (changed)
        check(now.value(bar) == value && !run.display.cleared.contains(bar),
              "a bar differs from its record value");
    else
        check(now.contains(bar) == m_bars.contains(bar) && now.value(bar) == m_bars.value(bar),
              "a bar moved without an accepted reading");
}

void CycleCheck::verifyFlow(const FuzzRun &run, const Expected &e) const
{
    const MeasurementRecord &r = run.rec;
    if (e.flowOff)
        check(r.FlowOn == SwitchOff, "the flow channel stayed on after no valid reply");
    if (e.flow) {
        const double hz = *e.flow > MaxFlowHz ? 0 : *e.flow;
        check(r.FlowHz == hz, "FlowHz is not the accepted frequency");
        check(r.PulseTotal == m_before.PulseTotal + hz, "the totaliser did not add the frequency");
        check(near(r.LitersPerMin, hz * 60 / PulsesPerLiter, 0.005), "LitersPerMin");
        check(near(r.TotalLiters, r.PulseTotal / PulsesPerLiter, 0.005), "TotalLiters");
    } else {
        check(r.FlowHz == m_before.FlowHz && r.LitersPerMin == m_before.LitersPerMin &&
                  r.TotalLiters == m_before.TotalLiters && r.PulseTotal == m_before.PulseTotal,
              "the flow record changed without an accepted reading");
    }
    const bool changed = e.flow.has_value();
    verifyReadout(run, Readout::Hz, e.flowOff, r.FlowHz, changed);
    verifyReadout(run, Readout::LitersPerMin, e.flowOff, r.LitersPerMin, changed);
    verifyReadout(run, Readout::Liters, e.flowOff, r.TotalLiters, changed);
    verifyBar(run, Bar::Flow, e.flowOff, r.LitersPerMin, changed);
    verifyBar(run, Bar::Liters, e.flowOff, r.TotalLiters, changed);
}

void CycleCheck::verifyPh(const FuzzRun &run, const Expected &e) const
{
    const MeasurementRecord &r = run.rec;
    if (e.phOff)
        check(r.PhOn == SwitchOff, "the pH channel stayed on after no valid reply");
    if (e.millivolts) {
        check(r.PhMillivolts == *e.millivolts && r.PhVolts == *e.millivolts / 1000,
              "the pH reading is not the accepted millivolts");
        // The thermistors come after pH in a cycle: the temperature taken is
        // the one the cycle found.
        const double therms[] = {m_before.Therm1, m_before.Therm2, m_before.Therm3};
        check(r.PhTemp == therms[m_before.ThermSelect - 1], "PhTemp is not the chosen thermistor");
        const double ph = 7 + (r.PhVolts - r.PhOffset) / (NernstVoltsPerPhKelvin * r.PhSlope *
                                                          (m_before.PhTemp + KelvinOffset));
        if (std::isfinite(ph))
            check(near(r.PhValue, ph, 0.00005), "PhValue");
        else
            check(r.PhValue == m_before.PhValue, "a pH that is no number replaced the last one");
    } else {
        check(r.PhMillivolts == m_before.PhMillivolts && r.PhVolts == m_before.PhVolts &&
                  r.PhValue == m_before.PhValue && r.PhTemp == m_before.PhTemp,
              "the pH record changed without an accepted reading");
    }
    const bool changed = e.millivolts.has_value();
    verifyReadout(run, Readout::mV, e.phOff, r.PhMillivolts, changed);
    verifyReadout(run, Readout::pH, e.phOff, r.PhValue, changed);
    verifyReadout(run, Readout::Temp, e.phOff, r.PhTemp, changed);
}

void CycleCheck::verifyThermistors(const FuzzRun &run, const Expected &e) const
{
    static constexpr double MeasurementRecord::*fields[] = {
        &MeasurementRecord::Therm1, &MeasurementRecord::Therm2, &MeasurementRecord::Therm3};
    static constexpr Readout readouts[] = {Readout::Therm1, Readout::Therm2, Readout::Therm3};
    static constexpr Bar bars[] = {Bar::Therm1, Bar::Therm2, Bar::Therm3};
    const MeasurementRecord &r = run.rec;
    if (e.thermOff)
        check(r.ThermOn == SwitchOff, "the thermistor channel stayed on after thermistor 3 failed");
    for (int i = 0; i < 3; ++i) {
        const double value = r.*fields[i];
        const bool changed = e.therm[i].has_value();
        check(value == (changed ? *e.therm[i] : m_before.*fields[i]),
              "a thermistor's record value is not its last accepted reading");
        verifyReadout(run, readouts[i], e.thermOff, value, changed);
        verifyBar(run, bars[i], e.thermOff, value, changed);
    }
}
