// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>

struct mosquitto;

// Plays a station's topics, or whatever a test needs on the broker: a client
// on a thread of its own that publishes what it is given, in order.
class MqttPublisher
{
public:
    MqttPublisher();
    ~MqttPublisher();
    MqttPublisher(const MqttPublisher &) = delete;
    MqttPublisher &operator=(const MqttPublisher &) = delete;

    // Connects and waits for the broker's answer. A will, when given, goes
    // out retained at QoS 1 if the connection is lost.
    bool connect(int port, const QString &willTopic = {}, const QByteArray &willPayload = {});
    // Queues the message; false when the library refused it.
    bool publish(const QString &topic, const QByteArray &payload, bool retain = false, int qos = 1);
    // Waits until the broker has acknowledged every QoS 1 message so far.
    bool waitAcknowledged(int timeoutMs = 10000);

private:
    static void onConnect(mosquitto *, void *self, int rc);
    static void onPublish(mosquitto *, void *self, int mid);

    mosquitto *m_client = nullptr;
    std::atomic<bool> m_connected{false};
    std::atomic<qint64> m_sent{0};
    std::atomic<qint64> m_acknowledged{0};
};
