// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/clock.h"
#include "core/notices.h"
#include "link/seriallink.h"
#include "measurementdisplay.h"
#include "measurementrecord.h"
#include "modules.h"
#include "quantities.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <array>
#include <optional>

// What the operator sees of the program's state, held in one place: the
// channel switches, the thermistor choice, plotting, the calibration
// temperature, the read-outs (the litres total among them, as the log takes
// it), logging and the line. Whoever changes a piece of it does so here;
// the windows show it by its signals and forward the operator's actions, and
// nothing is read back off a widget.
//
// It is the display the measurement side writes to: a read-out written here
// is kept and passed on to whoever shows it.
// How the program meets a failure. Attended: an operator is at the screen,
// answers a box for each failure, and a channel whose module failed goes
// off. Unattended: nobody is; a failure is recorded and the watch goes on.
enum class WatchMode
{
    Attended,
    Unattended,
};

class MonitorModel : public QObject, public MeasurementDisplay
{
    Q_OBJECT
public:
    // What a read-out shows before anything is written to it.
    static inline const QString UnreadText = QStringLiteral("000");

    explicit MonitorModel(MeasurementRecord &record, QObject *parent = nullptr);

    MeasurementRecord &record() { return m_rec; }

    // Channel switches; the record's on/off fields follow them.
    bool channelOn(Channel channel) const;
    // Returns false when the switch already stood so.
    bool setChannel(Channel channel, bool on);
    // The program switched a channel off itself (its module gave no valid
    // reply); the switch shows it, nothing else follows from showing it.
    void switchedOffAfterFailure(Channel channel);

    // 0 to 2: thermistor 1 to 3 feeds the pH temperature.
    OptionIndex thermistor() const;
    void chooseThermistor(OptionIndex index);

    bool plotting() const { return m_plotting; }
    void setPlotting(bool on);

    // The calibration temperature as the operator typed it in the
    // calibration window.
    QString calTemperatureText() const { return m_calTemperatureText; }
    void setCalTemperatureText(const QString &text);

    bool logging() const { return m_logging; }
    void setLogging(bool on);

    LineState lineState() const { return m_lineState; }
    void setLineState(LineState state);

    // The mode in force, and the one the operator asked for: a request takes
    // effect when the next polling cycle starts (applyRequestedMode), so no
    // cycle runs half in one mode and half in the other.
    WatchMode mode() const { return m_mode; }
    WatchMode requestedMode() const { return m_requestedMode; }
    void requestMode(WatchMode mode);
    void applyRequestedMode();

    // How old the values are, counted in polling cycles. Every tick of the
    // read timer is a cycle, whether or not the line let it read anything.
    // A quantity is fresh when a module gave it within the last two cycles;
    // in attended mode every value counts as fresh, as it always has. A
    // channel just switched on has its chance first: its values are not told
    // stale before they could have come (the pH, read before the
    // thermistors, a cycle more after they are switched on).
    static constexpr int FreshCycles = 2;
    void cycleTicked(const QDateTime &at);
    void readingAccepted(Quantity quantity, const QDateTime &at);
    bool fresh(Quantity quantity) const;
    // Stale as last told by freshnessChanged.
    bool stale(Quantity quantity) const;
    // The thermistor the pH temperature is taken from.
    Quantity phTemperatureSource() const;
    // When the quantity was last accepted; empty before its first reading.
    std::optional<QDateTime> lastAccepted(Quantity quantity) const;
    QDateTime lastTick() const { return m_lastTick; }

    // A module that gave no valid reply is in fault until its next valid
    // reply (unattended mode; in attended mode its channel goes off).
    // A fault counts from the exchange that first failed (on the monotonic
    // clock; none when it was told without one).
    bool moduleFault(Module module) const;
    void setModuleFault(Module module, bool fault,
                        std::optional<Clock::Monotonic> exchangeAt = std::nullopt);
    std::optional<Clock::Monotonic> moduleFaultSince(Module module) const;
    QList<Module> modulesInFault() const;

    // The text a read-out shows now: "000" until it is first written, empty
    // once its channel went off.
    QString readoutText(Readout readout) const;
    // The total-litres read-out's text: what the log's last item takes.
    QString litersText() const { return readoutText(Readout::Liters); }

    // MeasurementDisplay: kept, then passed on by the signals below.
    void setReadout(Readout readout, const QString &text) override;
    void setBar(Bar bar, double value) override;
    void clearBar(Bar bar) override;

signals:
    void channelChanged(Channel channel, bool on);
    void channelSwitchedOff(Channel channel);
    void thermistorChanged(OptionIndex index);
    void plottingChanged(bool on);
    void calTemperatureChanged(const QString &text);
    void loggingChanged(bool on);
    void lineStateChanged(LineState state);
    void readoutChanged(Readout readout, const QString &text);
    void modeChanged(WatchMode mode);
    void modeRequested(WatchMode mode);
    // A quantity went stale or fresh again; while stale it is told again at
    // every cycle, so that its age can be shown.
    void freshnessChanged(Quantity quantity, bool fresh);
    void moduleFaultChanged(Module module, bool fault);
    void barChanged(Bar bar, double value);
    void barCleared(Bar bar);

private:
    qint16 &flag(Channel channel);
    qint16 flag(Channel channel) const;

    MeasurementRecord &m_rec;
    bool m_plotting = false;
    bool m_logging = false;
    LineState m_lineState = LineState::Closed;
    QString m_calTemperatureText;
    std::array<QString, ReadoutCount> m_readouts;
    WatchMode m_mode = WatchMode::Attended;
    WatchMode m_requestedMode = WatchMode::Attended;
    struct Age
    {
        qint64 cycle = -1; // the tick it was last accepted in; -1: never
        QDateTime at;
        bool stale = false; // as last told
    };
    qint64 m_cycle = 0;
    QDateTime m_lastTick;
    std::array<Age, QuantityCount> m_ages{};
    QList<Module> m_faults;
    std::array<std::optional<Clock::Monotonic>, ModuleCount> m_faultSince{};
    // The cycle each channel was last switched on in; -1: not since start.
    std::array<qint64, 3> m_switchedOn{-1, -1, -1};
    void tellFreshness();
    // Switched on too recently for its values to have come.
    bool waitingFirstChance(Quantity quantity) const;
    // Given within the last FreshCycles cycles.
    bool youngEnough(Quantity quantity) const;
};
