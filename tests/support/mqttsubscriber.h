// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <atomic>
#include <optional>

struct mosquitto;

// What a dashboard would see: a client of the broker on a thread of its
// own, subscribed at QoS 1, keeping every message it receives. A persistent
// one keeps its session across broker restarts, so the broker holds what
// arrives while it is reconnecting.
class MqttSubscriber
{
public:
    struct Message
    {
        QString topic;
        QByteArray payload;
        bool retained = false;
        qint64 receivedNs = 0; // steady clock
    };

    explicit MqttSubscriber(const QString &clientId = {});
    ~MqttSubscriber();

    // The user it logs in as; before subscribe().
    void setLogin(const QString &user, const QString &password);
    // Connects, subscribes and waits for the broker to confirm.
    bool subscribe(int port, const QStringList &topics);
    // Sends at QoS 1, not retained, once subscribed: the message's id, or -1.
    int publish(const QString &topic, const QByteArray &payload);
    // The broker has acknowledged the message of this id; for a message the
    // ACL refuses, a broker speaking MQTT 3.1.1 acknowledges it all the same.
    bool acknowledged(int mid) const;
    bool isSubscribed() const { return m_subscribed; }

    QList<Message> messages() const;
    QList<QByteArray> payloads(const QString &topic, bool retainedToo = true) const;
    std::optional<QByteArray> last(const QString &topic) const;
    int count(const QString &topic) const;
    void clear();

private:
    static void onConnect(mosquitto *, void *self, int rc);
    static void onSubscribe(mosquitto *, void *self, int mid, int count, const int *granted);
    static void onMessage(mosquitto *, void *self, const struct mosquitto_message *m);
    static void onPublish(mosquitto *, void *self, int mid);

    mosquitto *m_client = nullptr;
    QStringList m_topics;
    mutable QMutex m_mutex;
    QList<Message> m_messages;
    QList<int> m_acknowledged;
    std::atomic<bool> m_subscribed{false};
};
