// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "boxnotices.h"
#include "link/qtserialcomm.h"
#include "link/seriallink.h"
#include "measure/conversions.h"
#include "measure/measurementrecord.h"
#include "measure/monitormodel.h"
#include "measure/polling.h"
#include "mqttsubscriber.h"
#include "publish/publisher.h"
#include "publish/topics.h"
#include "queuefolder.h"
#include "scripteddialogs.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>
#include <memory>

// The measurement side polling the module simulator with every channel on,
// each reading and each cycle going to a publisher, and a read timer as the
// program's. Records the time of every cycle it ended.
class PublishRig
{
public:
    static constexpr int TickMs = 300;

    // The simulator runs already (it names port 1).
    PublishRig()
    {
        record.PhOffset = StartupPhOffset;
        record.PhSlope = StartupPhSlope;
        record.ThermSelect = 1;
        poller = std::make_unique<Poller>(record, link, model, notices);
        poller->setListener(&tee, nullptr);
        for (Channel c : {Channel::Flow, Channel::Ph, Channel::Therm})
            poller->ChannelSwitched(c, true);
        timer.setInterval(TickMs);
        QObject::connect(&timer, &QTimer::timeout, [this] { poller->PollCycle(); });
    }

    // Options for a broker on this machine, with the queue in the rig's folder.
    PublishOptions options(int port, const QString &station) const
    {
        PublishOptions o;
        o.host = QStringLiteral("127.0.0.1");
        o.port = port;
        o.station = station;
        o.queueFolder = queueDir.filePath(QStringLiteral("queue"));
        return o;
    }

    void start(const PublishOptions &o)
    {
        publisher = std::make_unique<Publisher>(o, &dialogs);
        tee.target = publisher.get();
        publisher->start();
        link.OpenPort();
        timer.start();
    }

    // Forwards to the publisher and keeps the cycle times.
    struct Tee : ReadingListener
    {
        void readingAccepted(Quantity q, double v) override
        {
            if (target)
                target->readingAccepted(q, v);
        }
        void cycleFinished(const CycleReadings &c) override
        {
            cycleTimes << c.at;
            if (target)
                target->cycleFinished(c);
        }
        ReadingListener *target = nullptr;
        QList<QDateTime> cycleTimes;
    };

    QueueFolder queueDir;
    QtSerialComm comm;
    ScriptedDialogs dialogs;
    BoxNotices notices{dialogs};
    SerialLink link{comm, notices};
    MeasurementRecord record;
    MonitorModel model{record};
    Tee tee;
    std::unique_ptr<Poller> poller;
    std::unique_ptr<Publisher> publisher;
    QTimer timer;
};

// What the broker's subscribers received, and what the operator was told.

inline QDateTime stateTime(const QByteArray &json)
{
    return QDateTime::fromString(
        QJsonDocument::fromJson(json).object().value(QStringLiteral("time")).toString(),
        Qt::ISODateWithMs);
}

inline QList<QDateTime> stateTimes(const MqttSubscriber &sub, const QString &station)
{
    QList<QDateTime> out;
    for (const QByteArray &p : sub.payloads(Topics::stateTopic(station), false))
        out << stateTime(p);
    return out;
}

// Cycle times as the state messages carry them: milliseconds, UTC.
inline QList<QDateTime> toMs(const QList<QDateTime> &times)
{
    QList<QDateTime> out;
    for (const QDateTime &t : times)
        out << QDateTime::fromMSecsSinceEpoch(t.toMSecsSinceEpoch(), QTimeZone::utc());
    return out;
}

// What publishing told the operator; on a busy machine the polling may tell
// of a late module reply now and then, which is not this test's business.
inline QStringList publishingMessages(const ScriptedDialogs &dialogs)
{
    QStringList out;
    for (const QString &text : dialogs.messageTexts())
        if (text.contains(QStringLiteral("MQTT")) || text.contains(QStringLiteral("publishing")))
            out << text;
    return out;
}
