// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/durableappend.h"
#include "curlsend.h"
#include "notifyconfig.h"
#include "outbox.h"
#include "outmessage.h"

#include <QDateTime>
#include <QMetaType>
#include <QObject>
#include <chrono>
#include <deque>
#include <functional>
#include <map>

class QTimer;

// What the operator sees of the notifications.
struct NotifyStatus
{
    int waiting = 0;    // in the outbox
    qint64 sent = 0;    // this run
    qint64 dropped = 0; // this run: older than a day, never delivered
    QString last;       // the last result, "sent to night shift (e-mail)"
    QString problem;    // what holds a recipient back; empty while all is well
    bool operator==(const NotifyStatus &) const = default;
};
Q_DECLARE_METATYPE(NotifyStatus)

// The outbox and the senders, on the notifications' own thread: every
// message is on disk before it is tried; messages to one recipient on one
// channel go out one after the other, in order; a failure that may pass is
// tried again later and later; a refusal that will not get better holds
// that recipient's channel (its messages wait) until the settings change,
// told once. Each result is a row of the journal.
class NotifyWorker : public QObject
{
    Q_OBJECT
public:
    struct Tuning
    {
        std::chrono::milliseconds firstRetry{2000};
        std::chrono::milliseconds maxRetry{std::chrono::minutes(5)};
        std::chrono::hours maxAge{24};
        std::function<QDateTime()> nowUtc = [] { return QDateTime::currentDateTimeUtc(); };
    };

    NotifyWorker(const QString &folder, const Tuning &tuning);
    ~NotifyWorker() override;

    // On the thread, once it runs.
    void open();
    void setConfig(const NotifyConfig &config, const QString &station);
    // clockNow: the station's clock as the message was made; ages and the
    // journal's times follow it (a clock a test sets, a clock set by hand).
    void add(OutMessage message, const QDateTime &clockNow = {});
    void heartbeat(bool trouble, const QString &why);
    qint64 outboxBytes() const { return m_outbox.bytes(); }

    static QString defaultFolder();

signals:
    void statusChanged(const NotifyStatus &status);
    // A test message's outcome: sent, or why not.
    void tested(const QString &destination, bool sent, const QString &reply);
    void delivered(const OutMessage &message);
    void failed(const QString &reason);

private:
    struct Destination
    {
        std::deque<OutMessage> queue;
        std::chrono::steady_clock::time_point notBefore{};
        std::chrono::milliseconds backoff{0};
        QString heldBy; // a lasting refusal; empty: free to send
    };

    void pump();
    void schedule();
    void attempt(Destination &d, const QString &key);
    void finish(Destination &d, const QString &result, const QString &reply);
    void journal(const OutMessage &m, const QString &result, const QString &reply);
    void publish();
    SendOutcome send(const OutMessage &m);
    QDateTime now() const { return m_tuning.nowUtc().addMSecs(-m_clockOffsetMs); }

    Tuning m_tuning;
    QString m_folder;
    Outbox m_outbox;
    DurableAppend m_journal;
    NotifyConfig m_config;
    QString m_station;
    std::map<QString, Destination> m_destinations;
    QTimer *m_timer;
    NotifyStatus m_status;
    NotifyStatus m_told;
    bool m_open = false;
    qint64 m_clockOffsetMs = 0; // this thread's clock ahead of the station's
};
