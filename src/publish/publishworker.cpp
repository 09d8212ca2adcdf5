// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishworker.h"

#include "brokerconnection.h"
#include "core/apptexts.h"
#include "topics.h"

#include <QHostInfo>
#include <QTimer>

#include <mosquitto.h>

namespace {

// After the goodbye: time for the broker to read it.
constexpr std::chrono::milliseconds GoodbyeGrace{300};

} // namespace

// Only sets up: the timers are children of the worker and so move with it to its thread, and
// opening the queue and connecting wait for start().
PublishWorker::PublishWorker(const PublishOptions &options, const Tuning &tuning)
    : m_options(options), m_tuning(tuning), m_retry(new QTimer(this)),
      m_cursorTimer(new QTimer(this)), m_deadline(new QTimer(this)), m_nextRetry(tuning.firstRetry)
{
    m_retry->setSingleShot(true);
    connect(m_retry, &QTimer::timeout, this, &PublishWorker::connectToBroker);
    m_cursorTimer->setSingleShot(true);
    m_cursorTimer->setInterval(tuning.cursorSaveDelay);
    connect(m_cursorTimer, &QTimer::timeout, this, [this] {
        if (m_queueOk)
            m_queue->saveCursor();
        emitStatus();
    });
    m_deadline->setSingleShot(true);
    // The deadline goes straight to goodbye(), whatever is still unacknowledged.
    connect(m_deadline, &QTimer::timeout, this, &PublishWorker::goodbye);
    m_status.broker = m_options.brokerText();
}

PublishWorker::~PublishWorker()
{
    // For a worker destroyed before goodbye() has run to its end, which drops the client itself.
    dropClient();
}

void PublishWorker::start()
{
    m_status.state = PublishStatus::State::Connecting;
    m_queue = std::make_unique<DiskQueue>(m_options.queueFolder, m_tuning.limits);
    QString why;
    m_queueOk = m_queue->open(&why);
    if (!m_queueOk && m_queue->inUseElsewhere()) {
        // Both would connect under the station's one client id, and the
        // broker would put each off in turn.
        m_refused = true;
        m_status.state = PublishStatus::State::Off;
        emit problem(Problem::QueueInUse,
                     AppTexts::publishStationInUse(m_options.station, m_options.queueFolder));
        emitStatus();
        return;
    }
    // Any other queue failure does not stop publishing: messages then go straight to the broker
    // while connected, and are counted as lost while not.
    if (!m_queueOk)
        emit problem(Problem::Queue, AppTexts::publishQueueFailed(m_options.queueFolder, why));
    emitStatus();
    connectToBroker();
}

void PublishWorker::reading(Quantity quantity, double value)
{
    if (m_finishing)
        return;
    // Kept before the connection is looked at, so publishLatest() can send it later. Readings do
    // not go through the queue: a newer value simply replaces the older one.
    m_latest[static_cast<std::size_t>(quantity)] = value;
    if (!m_connected)
        return;
    if (const auto payload = Topics::payloadNumber(value))
        publishRetained(Topics::quantityTopic(m_options.station, quantity), *payload);
    updateWriteInterest();
}

void PublishWorker::stationState(const QString &level, const QByteArray &payload)
{
    if (m_finishing)
        return;
    m_stationState[level] = payload;
    if (!m_connected)
        return;
    publishRetained(Topics::stationTopic(m_options.station, level), payload);
    updateWriteInterest();
}

void PublishWorker::alarmEvent(qint64 atMs, const QByteArray &json)
{
    queuedEvent(atMs, Topics::AlarmRecordMark, Topics::alarmTopic(m_options.station), json);
}

void PublishWorker::noteEvent(qint64 atMs, const QByteArray &json)
{
    queuedEvent(atMs, Topics::NoteRecordMark, Topics::noteTopic(m_options.station), json);
}

// The mark in front of the JSON lets cycles, alarms and notes share one queue and so one order;
// pump() strips it again and picks the topic by it. The direct way below sends the JSON without
// the mark.
void PublishWorker::queuedEvent(qint64 atMs, const QByteArray &mark, const QString &topic,
                                const QByteArray &json)
{
    if (m_finishing || m_refused)
        return;
    if (m_queueOk && queueState(atMs, mark + json)) {
        pump();
    } else if (m_connected) {
        m_conn->publish(topic.toUtf8(), json, false);
        ++m_unqueued;
    } else {
        // Shows up in the status as dropped, see emitStatus().
        ++m_lost;
    }
    updateWriteInterest();
    emitStatus();
}

void PublishWorker::commandResult(const QByteArray &json)
{
    if (m_finishing)
        return;
    if (!m_connected) {
        // Makes room by giving up the oldest answer: with 100 waiting, the next one pushes out the
        // first.
        if (m_unsentResults.size() == MaxUnsentResults)
            m_unsentResults.removeFirst();
        m_unsentResults.append(json);
        return;
    }
    m_conn->publish(Topics::commandResultTopic(m_options.station).toUtf8(), json, false);
    updateWriteInterest();
}

void PublishWorker::setAlarmEntities(const QList<Topics::AlarmEntity> &alarms)
{
    if (alarms == m_alarmEntities)
        return;
    QList<Topics::AlarmEntity> gone;
    for (const Topics::AlarmEntity &a : m_alarmEntities) {
        if (!alarms.contains(a))
            gone.append(a);
    }
    // Stored even when nothing can be sent now, so the next call compares against the current
    // list.
    m_alarmEntities = alarms;
    if (!m_connected || !m_options.haDiscovery)
        return;
    // An alarm no longer defined leaves Home Assistant too.
    for (const Topics::Message &m : Topics::alarmDiscoveryClears(m_options.station, gone))
        publishRetained(m.topic, m.payload);
    // Sent after the clears, so a topic that appears in both ends up with its config.
    for (const Topics::Message &m : Topics::alarmDiscoveryConfigs(m_options.station, alarms))
        publishRetained(m.topic, m.payload);
    updateWriteInterest();
}

void PublishWorker::cycle(const CycleReadings &cycle)
{
    if (m_finishing || m_refused)
        return;
    const QByteArray json = Topics::stateJson(cycle);
    // A cycle without a valid time is queued under the present one.
    const qint64 at =
        cycle.at.isValid() ? cycle.at.toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch();
    if (m_queueOk && queueState(at, json)) {
        pump();
    } else if (m_connected) {
        // The queue cannot keep it: the broker takes it now, or nobody does.
        m_conn->publish(Topics::stateTopic(m_options.station).toUtf8(), json, false);
        ++m_unqueued;
    } else {
        ++m_lost;
    }
    updateWriteInterest();
    emitStatus();
}

// True means the queue has the record and pump() will send it; on false the caller has to send it
// directly or count it as lost.
bool PublishWorker::queueState(qint64 atMs, const QByteArray &json)
{
    // Without a connection nothing handed out will be acknowledged; a full
    // disk may then make room with it.
    if (!m_connected)
        m_queue->rewind();
    QString why;
    // The result is held back because diskWasFull() is asked first, whatever it was: a full disk
    // can be reported even for a record that was kept.
    const bool kept = m_queue->append(atMs, json, &why);
    // Each kind is told once (the Publisher sees to that); a full disk may
    // come and go, a queue that cannot be written to stays so.
    if (m_queue->diskWasFull())
        emit problem(Problem::QueueFull, AppTexts::publishQueueFull(m_options.queueFolder));
    else if (!kept)
        emit problem(Problem::Queue, AppTexts::publishQueueFailed(m_options.queueFolder, why));
    return kept;
}

void PublishWorker::finish(int withinMs)
{
    // The first call sets the deadline; later ones do not extend it.
    if (m_finishing)
        return;
    m_finishing = true;
    m_retry->stop();
    if (m_lookupId >= 0) {
        QHostInfo::abortHostLookup(m_lookupId);
        m_lookupId = -1;
    }
    // Started before checkFinished(), which may call goodbye() at once and stop it; the other way
    // round the timer would be left running after the end.
    m_deadline->start(withinMs);
    checkFinished();
}

void PublishWorker::pump()
{
    if (!m_connected || !m_queueOk || m_saidGoodbye)
        return;
    const QByteArray topic = Topics::stateTopic(m_options.station).toUtf8();
    const QByteArray alarmTopic = Topics::alarmTopic(m_options.station).toUtf8();
    const QByteArray noteTopic = Topics::noteTopic(m_options.station).toUtf8();
    // Fills the window up and no further: with 198 messages in flight and a window of 200, two
    // more records go out.
    while (static_cast<int>(m_inflight.size()) < m_tuning.window) {
        const auto record = m_queue->next();
        if (!record)
            break;
        int mid = 0;
        const bool alarm = record->payload.startsWith(Topics::AlarmRecordMark);
        const bool note = record->payload.startsWith(Topics::NoteRecordMark);
        const QByteArray payload = alarm  ? record->payload.mid(Topics::AlarmRecordMark.size())
                                   : note ? record->payload.mid(Topics::NoteRecordMark.size())
                                          : record->payload;
        const QByteArray &to = alarm ? alarmTopic : note ? noteTopic : topic;
        if (m_conn->publish(to, payload, false, &mid) != MOSQ_ERR_SUCCESS) {
            // The connection is going, and finds out so in its next step;
            // the next one sends this again from the queue.
            break;
        }
        // An acknowledgement names only the message id; this leads back from it to the queue
        // record.
        m_inflight[mid] = record->seq;
    }
}

void PublishWorker::publishRetained(const QString &topic, const QByteArray &payload)
{
    m_conn->publish(topic.toUtf8(), payload, true);
}

// Does not check the connection itself, and publishRetained() uses m_conn directly, so it must run
// only while connected. Quantities without a reading so far are left out.
void PublishWorker::publishLatest()
{
    for (std::size_t i = 0; i < QuantityCount; ++i) {
        if (!m_latest[i])
            continue;
        if (const auto payload = Topics::payloadNumber(*m_latest[i]))
            publishRetained(Topics::quantityTopic(m_options.station, static_cast<Quantity>(i)),
                            *payload);
    }
    for (auto it = m_stationState.cbegin(); it != m_stationState.cend(); ++it)
        publishRetained(Topics::stationTopic(m_options.station, it.key()), it.value());
}

void PublishWorker::saveCursorSoon()
{
    // A running timer is left alone, as restarting it would put off the save for as long as
    // acknowledgements keep coming. With a delay of 500 ms, those at 0, 100 and 400 ms share the
    // save at 500 ms.
    if (!m_cursorTimer->isActive())
        m_cursorTimer->start();
}

void PublishWorker::checkFinished()
{
    if (!m_finishing || m_saidGoodbye)
        return;
    const bool allSent = m_inflight.empty() && (!m_queueOk || m_queue->pending() == 0);
    // Without a client nothing more can be sent, so the end comes at once and the rest stays in
    // the queue. A client still connecting gets until the deadline.
    if (!m_conn || (m_connected && allSent))
        goodbye();
}

// Runs in up to two passes. While connected, the first says offline, disconnects and leaves the
// broker a moment; the second drops the client, saves the queue and reports the end. Without a
// connection the second part follows directly.
void PublishWorker::goodbye()
{
    if (m_done)
        return;
    m_deadline->stop();
    if (!m_saidGoodbye && m_connected) {
        // Set before the flush, so a call that comes back through lost() goes on to the final part
        // instead of saying goodbye again.
        m_saidGoodbye = true;
        // A clean end is no failure: the will stays unsent, so say it here.
        publishRetained(Topics::statusTopic(m_options.station), Topics::Offline);
        m_conn->disconnectFromBroker();
        m_conn->flush(); // may come back here through lost()
        // The nested call has finished everything; going on would emit finished() twice.
        if (m_done)
            return;
        if (m_conn) {
            QTimer::singleShot(GoodbyeGrace, this, &PublishWorker::goodbye);
            return;
        }
    }
    m_saidGoodbye = true;
    dropClient();
    m_retry->stop();
    m_cursorTimer->stop();
    if (m_queueOk) {
        // Saved here because the timer just stopped may have had a save waiting.
        m_queue->saveCursor();
        m_queue->sync();
    }
    m_done = true;
    m_status.state = PublishStatus::State::Finished;
    emitStatus();
    emit finished();
}

void PublishWorker::emitStatus()
{
    // While m_queueOk is false the queue is not asked, as before start() there is none. The
    // dropped count adds both kinds of loss: 3 dropped by the queue and 2 never queued or sent
    // make 5.
    m_status.queued = m_queueOk ? m_queue->pending() : 0;
    m_status.dropped = (m_queueOk ? m_queue->dropped() : 0) + m_lost;
    m_status.unqueued = m_unqueued;
    emit statusChanged(m_status);
}
