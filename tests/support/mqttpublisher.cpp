// SPDX-License-Identifier: GPL-3.0-or-later
#include "mqttpublisher.h"

#include <QDeadlineTimer>
#include <QThread>
#include <mosquitto.h>

// Runs a libmosquitto client whose network thread reports to the waiting test through atomics. The
// constructor gives the library this, which comes back as self in the static callbacks. connect()
// starts the loop thread that sends what publish() queues; waitAcknowledged() then polls until the
// count raised in onPublish reaches m_sent.
MqttPublisher::MqttPublisher()
{
    mosquitto_lib_init();
    m_client = mosquitto_new(nullptr, true, this);
    mosquitto_connect_callback_set(m_client, &MqttPublisher::onConnect);
    mosquitto_publish_callback_set(m_client, &MqttPublisher::onPublish);
    // Zero lifts the limit on messages in flight, so a burst is not held back by earlier
    // acknowledgements.
    mosquitto_max_inflight_messages_set(m_client, 0);
}

MqttPublisher::~MqttPublisher()
{
    mosquitto_disconnect(m_client);
    // The thread uses m_client, so it has to end before the client is destroyed.
    mosquitto_loop_stop(m_client, true);
    mosquitto_destroy(m_client);
}

bool MqttPublisher::connect(int port, const QString &willTopic, const QByteArray &willPayload)
{
    // The will travels in the CONNECT packet, so it has to be set before connecting.
    if (!willTopic.isEmpty())
        mosquitto_will_set(m_client, willTopic.toUtf8().constData(), int(willPayload.size()),
                           willPayload.constData(), 1, true);
    if (mosquitto_connect(m_client, "127.0.0.1", port, 10) != MOSQ_ERR_SUCCESS)
        return false;
    if (mosquitto_loop_start(m_client) != MOSQ_ERR_SUCCESS)
        return false;
    // The broker's answer arrives in onConnect on the loop thread, hence the polling, for 10 s at
    // most.
    const QDeadlineTimer deadline(10000);
    while (!m_connected && !deadline.hasExpired())
        QThread::msleep(5);
    return m_connected;
}

bool MqttPublisher::publish(const QString &topic, const QByteArray &payload, bool retain, int qos)
{
    if (qos > 0)
        ++m_sent;
    return mosquitto_publish(m_client, nullptr, topic.toUtf8().constData(), int(payload.size()),
                             payload.constData(), qos, retain) == MOSQ_ERR_SUCCESS;
}

bool MqttPublisher::waitAcknowledged(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (m_acknowledged < m_sent && !deadline.hasExpired())
        QThread::msleep(2);
    return m_acknowledged >= m_sent;
}

void MqttPublisher::onConnect(mosquitto *, void *self, int rc)
{
    if (rc == 0)
        static_cast<MqttPublisher *>(self)->m_connected = true;
}

void MqttPublisher::onPublish(mosquitto *, void *self, int)
{
    ++static_cast<MqttPublisher *>(self)->m_acknowledged;
}
