// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/clock.h"
#include "core/notices.h"
#include "core/task.h"
#include "link/seriallink.h"
#include "measurementdisplay.h"
#include "modules.h"
#include "readings.h"

#include <QString>

struct MeasurementRecord;
class MonitorModel;

// The one-second polling cycle and the channel switches: reads the modules
// of each channel that is on, converts what they send, and writes the
// read-outs and bars of the model. A channel whose module gives no valid
// reply raises a notice and, once it is acknowledged, for flow, pH and the
// last thermistor, switches itself off in the model.
//
// In unattended mode (the model's mode when the cycle starts) a channel
// stays on: its module is marked in fault (no reply, or none with a number
// in it) from the exchange that failed until its next valid reply, and while
// the line is down nothing is sent and nothing is told per read; the values
// only grow old.
class Poller
{
public:
    Poller(MeasurementRecord &record, SerialLink &link, MonitorModel &model, Notices &notices);

    // Whoever listens beyond the window (may be none); the clock stamps
    // each cycle for it.
    void setListener(ReadingListener *listener, const Clock *clock);
    // Stamps the readings' ages in the model; the system clock when unset.
    void setClock(const Clock *clock) { m_clock = clock; }

    // One tick of the read timer: starts a cycle and returns at its first
    // reply wait. A tick that falls due while a cycle is in progress (waiting
    // for a reply or for a notice to be acknowledged) or while anything else
    // holds or has asked for the line does nothing.
    void PollCycle();
    bool cycleInProgress() const { return !m_cycle.done(); }

    // One step of the cycle on its own, under a lease of its own.
    Task<void> ReadFlowModule();
    Task<void> ReadPhModule();
    Task<void> ReadThermistors();

    // The operator switched a channel.
    void ChannelSwitched(Channel channel, bool on);
    // Value change of the totaliser reset button, whatever the new value.
    void ResetTotaliser();

private:
    Task<void> runCycle();
    struct Read;
    // Under the cycle's lease, taken when the first read is due.
    Task<Read> readValue(QChar address);
    // Each step reads the modules of its channel in the table's order.
    Task<void> readChannel(Channel channel);
    Task<void> readChannelAlone(Channel channel);
    // The one read of a module: a failure marks the module (unattended), is
    // told, and (attended) takes the channel off after its last module.
    Task<Read> readModule(const ModuleSpec &module);
    // A failed read is told with the line given back, so that whatever asked
    // for it meanwhile has its turn while the notice is shown.
    Task<void> tell(NoticeSource source, const QString &text);
    // After a failed read: the channel goes off as if the operator had
    // switched it, and the model says the program did it.
    void switchOff(Channel channel);
    // What a valid reply gives, shown and accepted.
    void take(const ModuleSpec &module, double value);
    void takeFlow(double value);
    void takePh(double value);
    void takeThermistor(const QuantitySpec &quantity, double value);
    void accepted(Quantity quantity, double value);
    // A valid reply, or a failure, of a module in unattended mode.
    void moduleAnswered(Module module, bool valid, Clock::Monotonic exchangeAt);
    QDateTime now() const;
    Clock::Monotonic monotonic() const;

    MeasurementRecord &m_rec;
    SerialLink &m_link;
    MonitorModel &m_model;
    Notices &m_notices;
    ReadingListener *m_listener = nullptr;
    const Clock *m_clock = nullptr;
    CycleReadings m_readings;
    // The mode of the cycle in progress, as it was when the cycle began.
    bool m_unattended = false;
    // Whether the temperature the next pH is computed at came from a fresh
    // thermistor reading (unattended mode).
    bool m_phTempFresh = false;
    // The line, held from the cycle's first read to its end: no line change
    // comes between two reads of one cycle.
    LineLease m_lease;
    // The cycle in progress, or the last one (ended). Destroying the poller
    // cancels a cycle that is waiting for a reply.
    Task<void> m_cycle;
};
