// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/notices.h"
#include "link/seriallink.h"
#include "measure/modules.h"

#include <QObject>
#include <optional>

class AlarmEngine;
class MonitorModel;

// Turns what the rest of the program already tells into the conditions of
// the system alarms: a module in fault, a stale value, the line lost, the
// log's failure notice, the publishing queue dropping, the journal failing.
class AlarmSources : public QObject
{
    Q_OBJECT
public:
    AlarmSources(AlarmEngine &engine, MonitorModel &model, Notices &notices,
                 QObject *parent = nullptr);

    // The publishing queue: how many messages it has dropped so far, and
    // whether it has just emptied with the broker connected.
    void publishingQueueChanged(qint64 dropped, bool emptiedWhileConnected);
    void journalFailed(bool failing);
    // Where the probe's calibration lapses is decided elsewhere; whoever
    // decides it tells it here.
    void calibrationDue(bool due);

private:
    void moduleFaultChanged(Module module, bool fault);
    void freshnessChanged(Quantity quantity, bool fresh);
    void judgeStale(Quantity quantity);
    // A module in fault gives the quantity, or the temperature it is
    // computed at.
    bool faultExplains(Quantity quantity) const;
    void lineStateChanged(LineState state);
    void noticeRaised(const Notice &notice);

    AlarmEngine &m_engine;
    MonitorModel &m_model;
    qint64 m_droppedSeen = 0;
};
