// SPDX-License-Identifier: GPL-3.0-or-later
#include "alarmsources.h"

#include "alarmengine.h"
#include "measure/monitormodel.h"

AlarmSources::AlarmSources(AlarmEngine &engine, MonitorModel &model, Notices &notices,
                           QObject *parent)
    : QObject(parent), m_engine(engine), m_model(model)
{
    connect(&model, &MonitorModel::moduleFaultChanged, this, &AlarmSources::moduleFaultChanged);
    connect(&model, &MonitorModel::freshnessChanged, this, &AlarmSources::freshnessChanged);
    connect(&model, &MonitorModel::lineStateChanged, this, &AlarmSources::lineStateChanged);
    connect(&model, &MonitorModel::loggingChanged, this, [this](bool on) {
        // Logging started again: whatever stopped it is over.
        if (on)
            m_engine.setCondition(SystemCondition::LogStopped, {}, false);
    });
    connect(&notices, &Notices::raised, this, &AlarmSources::noticeRaised);
    connect(&model, &MonitorModel::channelChanged, this, [this](Channel channel, bool on) {
        if (on)
            return;
        for (const QuantitySpec &q : Quantities) {
            if (channelOf(q.quantity) == channel)
                m_engine.setCondition(SystemCondition::Stale, q.quantity, false);
        }
    });
}

void AlarmSources::moduleFaultChanged(Module module, bool fault)
{
    m_engine.setCondition(SystemCondition::CommFault, module, fault);
}

void AlarmSources::freshnessChanged(Quantity quantity, bool fresh)
{
    // A value is only stale while its channel is on (a channel switched off
    // is no fault), and only once there was one: a module that never
    // answered is its communication alarm's. The engine keeps a stale alarm
    // only on the quantities it judges (not the total, nor the pH
    // temperature): the others' conditions find no alarm.
    m_engine.setCondition(SystemCondition::Stale, quantity,
                          !fresh && m_model.channelOn(channelOf(quantity)) &&
                              m_model.lastAccepted(quantity).has_value());
}

void AlarmSources::lineStateChanged(LineState state)
{
    if (state == LineState::Lost)
        m_engine.setCondition(SystemCondition::LineLost, {}, true);
    else if (state == LineState::Open)
        m_engine.setCondition(SystemCondition::LineLost, {}, false);
}

void AlarmSources::noticeRaised(const Notice &notice)
{
    if (notice.source == NoticeSource::Logging)
        m_engine.setCondition(SystemCondition::LogStopped, {}, true);
}

void AlarmSources::publishingQueueChanged(qint64 dropped, bool emptiedWhileConnected)
{
    // Dropping while the count grows; over once the queue has emptied.
    if (dropped > m_droppedSeen) {
        m_droppedSeen = dropped;
        m_engine.setCondition(SystemCondition::PublishDropping, {}, true);
    } else if (dropped < m_droppedSeen) {
        m_droppedSeen = dropped; // a new publisher counts afresh
    }
    if (emptiedWhileConnected)
        m_engine.setCondition(SystemCondition::PublishDropping, {}, false);
}

void AlarmSources::journalFailed(bool failing)
{
    m_engine.setCondition(SystemCondition::JournalFailed, {}, failing);
}

void AlarmSources::calibrationDue(bool due)
{
    m_engine.setCondition(SystemCondition::CalibrationDue, {}, due);
}
