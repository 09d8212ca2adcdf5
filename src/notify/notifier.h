// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/clock.h"
#include "notifyconfig.h"
#include "outmessage.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <chrono>
#include <map>

// Decides who is told what, and when: the recipients' channels and
// priorities, at most one message a minute to each (what comes meanwhile
// goes out after it in one digest, "and 3 more"), a chattering alarm told
// once while it chatters, and the escalation of a high alarm nobody
// acknowledges. Time on the monotonic clock; tick() runs what is due (the
// capability calls it each second). Sends nothing itself: every message is
// handed on through messageReady, to the outbox.
class Notifier : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds FloodInterval{60};

    explicit Notifier(const Clock &clock, QObject *parent = nullptr);

    void setConfig(const NotifyConfig &config);
    const NotifyConfig &config() const { return m_config; }
    void setStation(const QString &station) { m_station = station; }
    QString station() const { return m_station; }

    void tell(const NotifyEvent &event);
    // An alarm set aside by the operator: no escalation for it any more.
    void forget(const QString &tag);
    // Digests and escalations that have come due.
    void tick();
    // A test message to every recipient on every channel, at once.
    void sendTest();
    // The file to every recipient marked for reports, by e-mail.
    void sendReport(const QString &file, const QString &subject, const QString &name = {});

signals:
    void messageReady(const OutMessage &message);

private:
    struct Gate
    {
        Clock::Monotonic lastSent{};
        bool sentOnce = false;
        QList<NotifyEvent> waiting;
    };
    struct Escalating
    {
        NotifyEvent raised;
        Clock::Monotonic since{};
        int level = 0;
    };

    void toRecipient(const Recipient &r, const NotifyEvent &e);
    void release(const Recipient &r, Gate &gate);
    void emitTo(const Recipient &r, const QList<NotifyEvent> &events, bool test = false);
    QList<const Recipient *> recipientsFor(const NotifyEvent &e) const;

    const Clock &m_clock;
    NotifyConfig m_config;
    QString m_station;
    QHash<QString, Gate> m_gates;               // by recipient
    QHash<QString, QSet<QString>> m_told;       // alarm tag -> recipients told of it
    QSet<QString> m_chatterTold;                // chattering tags told this time
    std::map<QString, Escalating> m_escalating; // by tag
};
