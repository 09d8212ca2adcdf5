// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "boxnotices.h"
#include "fakeserialcomm.h"
#include "link/seriallink.h"
#include "measure/conversions.h"
#include "measure/measurementrecord.h"
#include "measure/polling.h"
#include "recordingdisplay.h"
#include "scripteddialogs.h"

#include <QMap>
#include <optional>

// A module package on the fake port: each address answers with its scripted
// bytes ("" for silence), so a test states only what differs.
struct Package
{
    QMap<char, QByteArray> replies{{'1', "*+00021.50\r"},
                                   {'2', "*+00022.50\r"},
                                   {'3', "*+00023.50\r"},
                                   {'5', "*+01000.00\r"},
                                   {'6', "*+02800.00\r"}};
    QByteArray operator()(const QByteArray &command) const
    {
        return command.size() == 5 ? replies.value(command.at(1)) : QByteArray();
    }
};

// The poller over a scripted package on an open fake port, with the record as
// start-up leaves it, and the window's side recorded: the messages and
// switch-offs in the order the operator sees them.
struct PollingRig
{
    PollingRig()
    {
        rec.PhOffset = StartupPhOffset;
        rec.PhSlope = StartupPhSlope;
        rec.ThermSelect = 1;
        dialogs.onMessage = [this](const QString &text) { display.log << text; };
        display.watch(model);
        comm.open();
        comm.setResponder([this](const QByteArray &c) { return package(c); });
    }
    PollingRig(const PollingRig &) = delete;
    PollingRig &operator=(const PollingRig &) = delete;

    void switchOn(Channel c) { poller.ChannelSwitched(c, true); }
    // The poller alone ends, as at the end of the program while a reply is awaited.
    void endPoller() { ownPoller.reset(); }

    MeasurementRecord rec;
    FakeSerialComm comm;
    ScriptedDialogs dialogs;
    BoxNotices notices{dialogs};
    SerialLink link{comm, notices};
    MonitorModel model{rec};
    RecordingDisplay display;
    std::optional<Poller> ownPoller{std::in_place, rec, link, model, notices};
    Poller &poller = *ownPoller; // until endPoller()
    Package package;
};
