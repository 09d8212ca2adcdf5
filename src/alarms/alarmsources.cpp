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
    // The on-delay counts from the exchange that first failed.
    m_engine.setCondition(SystemCondition::CommFault, module, fault,
                          m_model.moduleFaultSince(module));
    // One fault, one alarm: the values it leaves stale are its consequence.
    // Over, its values come with the reply that ended it; a value still
    // stale is told again at the next tick, and judged then.
    if (!fault)
        return;
    for (const QuantitySpec &q : Quantities)
        judgeStale(q.quantity);
}

bool AlarmSources::faultExplains(Quantity quantity) const
{
    if (m_model.moduleFault(moduleOf(quantity).module))
        return true;
    // The pH and its temperature are as old as the thermistor they come
    // from, while the thermistors are read.
    if ((quantity == Quantity::Ph || quantity == Quantity::PhTemp) &&
        m_model.channelOn(Channel::Therm))
        return m_model.moduleFault(moduleOf(m_model.phTemperatureSource()).module);
    return false;
}

void AlarmSources::judgeStale(Quantity quantity)
{
    // A value is only stale while its channel is on (a channel switched off
    // is no fault), and only once there was one: a module that never
    // answered is its communication alarm's, and so is a value a module in
    // communication fault (pending or raised) leaves to grow old. The engine
    // keeps a stale alarm only on the quantities it judges (not the total,
    // nor the pH temperature): the others' conditions find no alarm.
    m_engine.setCondition(SystemCondition::Stale, quantity,
                          m_model.stale(quantity) && m_model.channelOn(channelOf(quantity)) &&
                              m_model.lastAccepted(quantity).has_value() &&
                              !faultExplains(quantity));
}

void AlarmSources::freshnessChanged(Quantity quantity, bool)
{
    judgeStale(quantity);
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
