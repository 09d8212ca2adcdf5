// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/workerthread.h"
#include "measure/readings.h"
#include "publishoptions.h"
#include "publishstatus.h"
#include "publishworker.h"

#include <QObject>
#include <QSet>
#include <chrono>

class MessageReporter;

// Publishes what the poller accepts to an MQTT broker. It listens on the UI
// thread and only hands each reading on to the worker thread, which owns the
// connection and the queue on disk; nothing here waits for either.
class Publisher : public QObject, public ReadingListener
{
    Q_OBJECT
public:
    // What the end of the program gives the broker to take the rest.
    static constexpr std::chrono::milliseconds FlushTime{2000};

    // problems (may be null) is given each kind of failure once: a refused
    // login, a host that cannot be found, a failed TLS handshake, a queue
    // folder that cannot be used. The program hands it the notices, which
    // are a box only when someone is at the screen.
    Publisher(const PublishOptions &options, MessageReporter *problems,
              const PublishWorker::Tuning &tuning = {}, QObject *parent = nullptr);
    // Returns at once: finishes first if finish() was not called, and the
    // worker's thread ends on its own (flush time, goodbye, the queue closed),
    // then goes away. The program's end waits for such threads.
    ~Publisher() override;

    void start();

    void readingAccepted(Quantity quantity, double value) override;
    void cycleFinished(const CycleReadings &cycle) override;
    // Retained under qev/<station>/<level>, and again after every reconnection.
    void publishStationState(const QString &level, const QByteArray &payload);
    // An alarm transition's event, through the queue (time: when it happened).
    void publishAlarmEvent(const QDateTime &at, const QByteArray &json);
    // An operator's note, through the queue (time: when it was written).
    void publishNote(const QDateTime &at, const QByteArray &json);
    void setAlarmEntities(const QList<Topics::AlarmEntity> &alarms);
    // The answer to a command, on qev/<station>/command/result.
    void publishCommandResult(const QByteArray &json);

    // The program ends: what the broker takes within the flush time is sent,
    // the station says offline, the rest waits on disk for the next run.
    // finished() follows, within the flush time and a little.
    void finish();
    bool isFinished() const { return m_finished; }
    // Whether a publisher's worker still holds this queue folder: one may
    // finish on its own thread after its publisher has gone.
    static bool holdsFolder(const QString &folder);

    const PublishStatus &status() const { return m_status; }
    const PublishOptions &options() const { return m_options; }

signals:
    void statusChanged(const PublishStatus &status);
    // Each kind of failure once, as it was reported.
    void problem(const QString &text);
    // A message on qev/<station>/command/from/<broker user>, handed over
    // from the worker's thread.
    void commandReceived(const QString &topic, const QByteArray &payload);
    void finished();

private:
    void onProblem(PublishWorker::Problem kind, const QString &text);
    // Starts the worker's thread once no other publisher's holds the queue folder.
    void launch();

    PublishOptions m_options;
    MessageReporter *m_problems;
    PublishWorker *m_worker; // lives on m_thread, and goes with it
    // Ends by itself after finish(), once the worker has.
    WorkerThread m_thread;
    bool m_launched = false;
    QSet<PublishWorker::Problem> m_told;
    PublishStatus m_status;
    bool m_started = false;
    bool m_finishing = false;
    bool m_finished = false;
};
