// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/clock.h"
#include "core/workerthread.h"
#include "notifier.h"
#include "notifyworker.h"

#include <QObject>
#include <optional>

class QTimer;

// The notifications as the station runs them: who is told what (Notifier,
// on this thread) and the outbox with its senders (NotifyWorker, on a
// thread of its own, so no mail server or network ever holds the window),
// the heartbeat every few minutes and its failure ping while the station is
// in trouble. Time on the clock's monotonic reading, looked at each second.
class NotifyService : public QObject
{
    Q_OBJECT
public:
    // folder: the outbox and the journal; empty for the operator's own.
    NotifyService(const Clock &clock, const QString &folder,
                  const NotifyWorker::Tuning &tuning = {}, QObject *parent = nullptr);
    ~NotifyService() override;

    void setConfig(const NotifyConfig &config, const QString &station);
    const NotifyConfig &config() const { return m_notifier->config(); }
    void start();
    // Everything handed on reaches the outbox; the thread ends after it.
    void end();

    void tell(const NotifyEvent &event) { m_notifier->tell(event); }
    void sendTest() { m_notifier->sendTest(); }
    // The file is taken into the outbox at once (a link, else a copy on
    // the thread): the caller may move or remove it as soon as this returns.
    void sendReport(const QString &file, const QString &subject);
    // The station in trouble (the line lost for long, the log stopped):
    // the heartbeat turns into its failure ping; empty: well again.
    void setTrouble(const QString &why);
    // What is due now: digests, escalations, the heartbeat.
    void tick();

    const NotifyStatus &status() const { return m_status; }
    Notifier &notifier() { return *m_notifier; }
    // The worker, for a connection to its signals (they arrive queued).
    NotifyWorker *worker() const { return m_worker; }

signals:
    void statusChanged(const NotifyStatus &status);
    void tested(const QString &destination, bool sent, const QString &reply);

private:
    void beat();

    const Clock &m_clock;
    QString m_folder;
    Notifier *m_notifier;
    NotifyWorker *m_worker; // lives on m_thread
    WorkerThread m_thread;
    QTimer *m_timer;
    NotifyStatus m_status;
    QString m_trouble;
    bool m_ended = false;
    std::optional<Clock::Monotonic> m_nextBeat;
};
