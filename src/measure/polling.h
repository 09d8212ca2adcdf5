// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "link/reentryguard.h"
#include "measurementdisplay.h"

#include <QString>

struct MeasurementRecord;
class SerialLink;

// The one-second polling cycle and the channel switches: reads the modules
// of each channel that is on, converts what they send, and writes the
// read-outs and bars. A channel whose module gives no valid reply tells the
// operator and, for flow, pH and the last thermistor, switches itself off.
class Poller
{
public:
    Poller(MeasurementRecord &record, SerialLink &link, MeasurementDisplay &display);

    // One tick of the read timer. A tick that falls due while a cycle or any
    // exchange is still in progress (a message box is open) does nothing.
    void PollCycle();

    void ReadFlowModule();
    void ReadPhModule();
    void ReadThermistors();

    // Value change of a channel's switch button.
    void ChannelSwitched(Channel channel, bool on);
    // Value change of the totaliser reset button, whatever the new value.
    void ResetTotaliser();

private:
    void tell(const QString &text);

    MeasurementRecord &m_rec;
    SerialLink &m_link;
    MeasurementDisplay &m_display;
    ReentryGuard m_cycle;
};
