// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "link/seriallink.h"
#include "measurementdisplay.h"
#include "measurementrecord.h"

#include <QObject>
#include <QString>
#include <array>

// What the operator sees of the program's state, held in one place: the
// channel switches, the thermistor choice, plotting, the calibration
// temperature, the read-outs (the litres total among them, as the log takes
// it), logging and the line. Whoever changes a piece of it does so here;
// the windows show it by its signals and forward the operator's actions, and
// nothing is read back off a widget.
//
// It is the display the measurement side writes to: a read-out written here
// is kept and passed on to whoever shows it.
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
};
