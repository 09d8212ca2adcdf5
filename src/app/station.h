// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

struct MeasurementRecord;
class Clock;
class MonitorModel;
class NoticePresenter;
class Notices;
class OperatorDialogs;
class Poller;
class ReadingFanOut;
class SerialLink;
class frmMain;

// What every capability of the program works with: the station's own
// objects, owned by the assembly and lent to each capability for its whole
// life. A capability keeps what it builds itself; these it only uses.
struct StationCore
{
    MeasurementRecord &record;
    MonitorModel &model;
    SerialLink &link;
    // The polling cycle; whoever hears its readings joins the fan-out.
    Poller &poller;
    ReadingFanOut &listeners;
    // The station's notices, and the boxes over the main window that answer
    // them while an operator is at the screen.
    Notices &notices;
    NoticePresenter &boxes;
    OperatorDialogs &dialogs;
    Clock &clock;
    frmMain &window;
};
