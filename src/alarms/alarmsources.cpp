// SPDX-License-Identifier: GPL-3.0-or-later
#include "alarmsources.h"

#include "alarmengine.h"
#include "measure/monitormodel.h"
#include "publish/publishstatus.h"

namespace {
// The channel whose reads give the quantity.
std::optional<Channel> channelOf(Quantity quantity)
{
    switch (quantity) {
    case Quantity::Ph:
    case Quantity::PhMillivolts:
        return Channel::Ph;
    case Quantity::Therm1:
    case Quantity::Therm2:
    case Quantity::Therm3:
        return Channel::Therm;
    case Quantity::FlowHz:
    case Quantity::FlowLpm:
        return Channel::Flow;
    default:
        return std::nullopt;
    }
}
} // namespace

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
            m_engine.setCondition(SystemCondition::LogStopped, 0, false);
    });
    connect(&notices, &Notices::raised, this, &AlarmSources::noticeRaised);
    connect(&model, &MonitorModel::channelChanged, this, [this](Channel channel, bool on) {
        if (on)
            return;
        for (const QuantitySpec &q : Quantities) {
            if (channelOf(q.quantity) == channel)
                m_engine.setCondition(SystemCondition::Stale, int(q.quantity), false);
        }
    });
}

std::optional<int> AlarmSources::moduleOf(NoticeSource source)
{
    switch (source) {
    case NoticeSource::FlowModule:
        return int(AlarmModule::Flow);
    case NoticeSource::PhModule:
        return int(AlarmModule::Ph);
    case NoticeSource::Thermistor1:
        return int(AlarmModule::Therm1);
    case NoticeSource::Thermistor2:
        return int(AlarmModule::Therm2);
    case NoticeSource::Thermistor3:
        return int(AlarmModule::Therm3);
    default:
        return std::nullopt;
    }
}

void AlarmSources::moduleFaultChanged(NoticeSource module, bool fault)
{
    if (const auto m = moduleOf(module))
        m_engine.setCondition(SystemCondition::CommFault, *m, fault);
}

void AlarmSources::freshnessChanged(Quantity quantity, bool fresh)
{
    // A value is only stale while its channel is on (a channel switched off
    // is no fault), and only once there was one: a module that never
    // answered is its communication alarm's.
    const auto channel = channelOf(quantity);
    if (!channel)
        return;
    m_engine.setCondition(SystemCondition::Stale, int(quantity),
                          !fresh && m_model.channelOn(*channel) &&
                              m_model.lastAccepted(quantity).has_value());
}

void AlarmSources::lineStateChanged(LineState state)
{
    if (state == LineState::Lost)
        m_engine.setCondition(SystemCondition::LineLost, 0, true);
    else if (state == LineState::Open)
        m_engine.setCondition(SystemCondition::LineLost, 0, false);
}

void AlarmSources::noticeRaised(const Notice &notice)
{
    if (notice.source == NoticeSource::Logging)
        m_engine.setCondition(SystemCondition::LogStopped, 0, true);
}

void AlarmSources::publishStatusChanged(const PublishStatus &status)
{
    // Dropping while the count grows; over once the queue has emptied.
    if (status.dropped > m_droppedSeen) {
        m_droppedSeen = status.dropped;
        m_engine.setCondition(SystemCondition::PublishDropping, 0, true);
    } else if (status.dropped < m_droppedSeen) {
        m_droppedSeen = status.dropped; // a new publisher counts afresh
    }
    if (status.queued == 0 && status.state == PublishStatus::State::Connected)
        m_engine.setCondition(SystemCondition::PublishDropping, 0, false);
}

void AlarmSources::journalFailed(bool failing)
{
    m_engine.setCondition(SystemCondition::JournalFailed, 0, failing);
}

void AlarmSources::calibrationDue(bool due)
{
    m_engine.setCondition(SystemCondition::CalibrationDue, 0, due);
}
