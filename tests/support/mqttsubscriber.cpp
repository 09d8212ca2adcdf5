// SPDX-License-Identifier: GPL-3.0-or-later
#include "mqttsubscriber.h"

#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QThread>
#include <chrono>
#include <mosquitto.h>

MqttSubscriber::MqttSubscriber(const QString &clientId)
{
    mosquitto_lib_init();
    const QByteArray id = clientId.toUtf8();
    m_client =
        mosquitto_new(clientId.isEmpty() ? nullptr : id.constData(), clientId.isEmpty(), this);
    mosquitto_connect_callback_set(m_client, &MqttSubscriber::onConnect);
    mosquitto_subscribe_callback_set(m_client, &MqttSubscriber::onSubscribe);
    mosquitto_message_callback_set(m_client, &MqttSubscriber::onMessage);
    mosquitto_publish_callback_set(m_client, &MqttSubscriber::onPublish);
    mosquitto_reconnect_delay_set(m_client, 1, 1, false);
}

MqttSubscriber::~MqttSubscriber()
{
    mosquitto_disconnect(m_client);
    mosquitto_loop_stop(m_client, true);
    mosquitto_destroy(m_client);
}

void MqttSubscriber::setLogin(const QString &user, const QString &password)
{
    mosquitto_username_pw_set(m_client, user.toUtf8().constData(), password.toUtf8().constData());
}

int MqttSubscriber::publish(const QString &topic, const QByteArray &payload)
{
    int mid = -1;
    if (mosquitto_publish(m_client, &mid, topic.toUtf8().constData(),
                          static_cast<int>(payload.size()), payload.constData(), 1,
                          false) != MOSQ_ERR_SUCCESS)
        return -1;
    return mid;
}

bool MqttSubscriber::acknowledged(int mid) const
{
    QMutexLocker lock(&m_mutex);
    return m_acknowledged.contains(mid);
}

void MqttSubscriber::onPublish(mosquitto *, void *self, int mid)
{
    auto *s = static_cast<MqttSubscriber *>(self);
    QMutexLocker lock(&s->m_mutex);
    s->m_acknowledged.append(mid);
}

bool MqttSubscriber::subscribe(int port, const QStringList &topics)
{
    m_topics = topics;
    if (mosquitto_connect_async(m_client, "127.0.0.1", port, 10) != MOSQ_ERR_SUCCESS)
        return false;
    if (mosquitto_loop_start(m_client) != MOSQ_ERR_SUCCESS)
        return false;
    QDeadlineTimer deadline(15000);
    while (!m_subscribed && !deadline.hasExpired())
        QThread::msleep(10);
    return m_subscribed;
}

void MqttSubscriber::onConnect(mosquitto *m, void *self, int rc)
{
    auto *s = static_cast<MqttSubscriber *>(self);
    if (rc != 0)
        return;
    // Again after each reconnection: a broker without the session forgot it.
    for (const QString &t : s->m_topics)
        mosquitto_subscribe(m, nullptr, t.toUtf8().constData(), 1);
}

void MqttSubscriber::onSubscribe(mosquitto *, void *self, int, int, const int *)
{
    static_cast<MqttSubscriber *>(self)->m_subscribed = true;
}

void MqttSubscriber::onMessage(mosquitto *, void *self, const mosquitto_message *m)
{
    auto *s = static_cast<MqttSubscriber *>(self);
    Message msg;
    msg.topic = QString::fromUtf8(m->topic);
    msg.payload = QByteArray(static_cast<const char *>(m->payload), m->payloadlen);
    msg.retained = m->retain;
    msg.receivedNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count();
    QMutexLocker lock(&s->m_mutex);
    s->m_messages.append(msg);
}

QList<MqttSubscriber::Message> MqttSubscriber::messages() const
{
    QMutexLocker lock(&m_mutex);
    return m_messages;
}

QList<QByteArray> MqttSubscriber::payloads(const QString &topic, bool retainedToo) const
{
    QMutexLocker lock(&m_mutex);
    QList<QByteArray> out;
    for (const Message &m : m_messages)
        if (m.topic == topic && (retainedToo || !m.retained))
            out << m.payload;
    return out;
}

std::optional<QByteArray> MqttSubscriber::last(const QString &topic) const
{
    QMutexLocker lock(&m_mutex);
    for (auto it = m_messages.crbegin(); it != m_messages.crend(); ++it)
        if (it->topic == topic)
            return it->payload;
    return std::nullopt;
}

int MqttSubscriber::count(const QString &topic) const
{
    return static_cast<int>(payloads(topic).size());
}

void MqttSubscriber::clear()
{
    QMutexLocker lock(&m_mutex);
    m_messages.clear();
}
