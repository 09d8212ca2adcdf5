// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "measure/monitormodel.h"
#include "publish/publishoptions.h"
#include "publish/publishstatus.h"
#include "publish/topics.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

struct StationCore;
class MessageReporter;
class Publisher;
class PublishIndicator;

// Publishing to an MQTT broker: the publisher (started again whenever its
// options change), which options publish, the indicator in the status bar
// and the Publishing dialog. Without a publisher, what would be published
// goes nowhere.
class StationPublishing : public QObject
{
    Q_OBJECT
public:
    StationPublishing(StationCore &station, QObject *parent = nullptr);
    ~StationPublishing() override;

    Publisher *publisher() const { return m_publisher.get(); }
    // The one choice of options: those given for the run (the command line)
    // hold for the whole run, and the Publishing dialog then only stores its
    // settings; without them the operator's stored settings, when they name
    // a broker.
    void startForRun(const std::optional<PublishOptions> &forRun);
    void start(const PublishOptions &options, bool forRun);
    void end();
    // The program ends: the broker gets its flush time to take what is
    // queued, and finished() follows; false when nothing is left to wait for.
    bool finish();

    // Where the station's state comes from, asked only while publishing;
    // named: the station as publishing starts under a name.
    struct StateSources
    {
        std::function<QByteArray()> line;
        std::function<std::optional<QByteArray>()> calibration;
        // The active set's message and the alarms' own entities.
        std::function<std::pair<QByteArray, QList<Topics::AlarmEntity>>()> alarms;
        std::function<void(const QString &station)> named;
    };
    void setStateSources(StateSources sources) { m_sources = std::move(sources); }

    // The state as it changes; a publisher that starts is told all of it.
    void publishMode(WatchMode mode);
    void publishLine();
    void publishCalibration();
    void publishAlarms();
    // Without a publisher the event is kept (the last MaxUnsentEvents) and
    // handed to the next one as it starts, before anything newer.
    void publishAlarmEvent(const QDateTime &at, const QByteArray &json);
    // An operator's note as it is written; without a publisher it is only in
    // the notes journal.
    void publishNote(const QDateTime &at, const QByteArray &json);
    static constexpr qsizetype MaxUnsentEvents = 1000;
    // The answer to a command, on the station's result topic; none without
    // a publisher.
    void publishCommandResult(const QByteArray &json);

signals:
    void statusChanged(const PublishStatus &status);
    // The queue: messages dropped so far, and whether it has just emptied
    // with the broker connected.
    void queueChanged(qint64 dropped, bool emptiedWhileConnected);
    void finished();
    // A command to the station and the broker user it came from (the last
    // level of its topic, the one part the broker vouches for).
    void commandReceived(const QString &brokerUser, const QByteArray &payload);

private:
    void followSettings(const PublishSettings &chosen);
    void showDialog();

    StationCore &m_station;
    std::unique_ptr<MessageReporter> m_reporter;
    std::unique_ptr<Publisher> m_publisher;
    PublishIndicator *m_indicator = nullptr;
    bool m_forRun = false;
    StateSources m_sources;
    // Alarm events that came while no publisher was there, oldest first.
    QList<std::pair<QDateTime, QByteArray>> m_unsentEvents;
    qint64 m_unsentDropped = 0;
};
