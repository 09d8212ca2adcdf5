// SPDX-License-Identifier: GPL-3.0-or-later
#include "notifyworker.h"

#include "core/utctime.h"
#include "mailtext.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

namespace {

using Steady = std::chrono::steady_clock;

const QByteArray JournalHeader = "time (UTC),recipient,channel,result,subject,reply\n";

QByteArray csvField(const QString &text)
{
    QString t = text;
    t.replace(u'\r', u' ');
    t.replace(u'\n', u' ');
    if (t.contains(u',') || t.contains(u'"')) {
        t.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        t = u'"' + t + u'"';
    }
    return t.toUtf8();
}

QString channelName(NotifyChannel c)
{
    return c == NotifyChannel::Email ? QStringLiteral("e-mail") : QStringLiteral("push");
}

} // namespace

NotifyWorker::NotifyWorker(const QString &folder, const Tuning &tuning)
    : m_tuning(tuning), m_folder(folder), m_outbox(QDir(folder).filePath(QStringLiteral("outbox"))),
      m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &NotifyWorker::pump);
}

NotifyWorker::~NotifyWorker() = default;

QString NotifyWorker::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/qev/notify");
}

void NotifyWorker::open()
{
    QString reason;
    if (!m_outbox.open(&reason))
        emit failed(reason);
    for (const OutMessage &m : m_outbox.waiting())
        m_destinations[m.destination()].queue.push_back(m);
    m_open = true;
    publish();
    schedule();
}

void NotifyWorker::setConfig(const NotifyConfig &config, const QString &station)
{
    m_config = config;
    m_station = station;
    // New settings may well be the cure: every held channel gets a try.
    for (auto &[key, d] : m_destinations) {
        d.heldBy.clear();
        d.backoff = {};
        d.notBefore = {};
    }
    m_status.problem.clear();
    publish();
    schedule();
}

void NotifyWorker::add(OutMessage message, const QDateTime &clockNow)
{
    if (clockNow.isValid())
        m_clockOffsetMs = clockNow.msecsTo(m_tuning.nowUtc());
    QString reason;
    if (!m_outbox.add(message, &reason))
        emit failed(reason); // still sent from memory in this run
    m_destinations[message.destination()].queue.push_back(message);
    publish();
    schedule();
}

void NotifyWorker::schedule()
{
    if (!m_open)
        return;
    const Steady::time_point now = Steady::now();
    std::optional<Steady::time_point> next;
    for (const auto &[key, d] : m_destinations) {
        if (d.queue.empty() || !d.heldBy.isEmpty())
            continue;
        if (!next || d.notBefore < *next)
            next = d.notBefore;
    }
    if (!next)
        return;
    const auto wait =
        std::chrono::ceil<std::chrono::milliseconds>(std::max(*next - now, Steady::duration{}));
    if (!m_timer->isActive() || m_timer->remainingTimeAsDuration() > wait)
        m_timer->start(wait);
}

void NotifyWorker::pump()
{
    const Steady::time_point now = Steady::now();
    for (auto &[key, d] : m_destinations) {
        if (d.queue.empty() || !d.heldBy.isEmpty() || d.notBefore > now)
            continue;
        attempt(d, key);
        // One at a time, back through the event loop: new messages and
        // settings get in between two sends.
        m_timer->start(0);
        return;
    }
    schedule();
}

SendOutcome NotifyWorker::send(const OutMessage &m)
{
    if (m.channel == NotifyChannel::Email) {
        if (!m_config.mail.isSet())
            return {SendOutcome::Kind::Refused, QStringLiteral("no mail server is set")};
        return CurlSend::mail(m_config.mail, m,
                              MailText::compose(m, m_config.mail.from, m_station));
    }
    return CurlSend::push(m_config.push, m);
}

void NotifyWorker::attempt(Destination &d, const QString &key)
{
    const OutMessage m = d.queue.front();
    if (m.created.isValid() &&
        m.created.secsTo(now()) >
            std::chrono::duration_cast<std::chrono::seconds>(m_tuning.maxAge).count()) {
        ++m_status.dropped;
        finish(d, QStringLiteral("dropped"), QStringLiteral("older than a day, never delivered"));
        return;
    }
    const SendOutcome outcome = send(m);
    switch (outcome.kind) {
    case SendOutcome::Kind::Sent:
        ++m_status.sent;
        m_status.last = QStringLiteral("sent to %1 (%2) at %3")
                            .arg(m.recipient, channelName(m.channel),
                                 now().toLocalTime().toString(QStringLiteral("HH:mm:ss")));
        d.backoff = {};
        if (m.test)
            emit tested(key, true, outcome.reply);
        emit delivered(m);
        finish(d, QStringLiteral("sent"), outcome.reply);
        if (m_status.problem.startsWith(m.recipient + u' '))
            m_status.problem.clear();
        return;
    case SendOutcome::Kind::Retry:
        if (m.test) {
            emit tested(key, false, outcome.reply);
            finish(d, QStringLiteral("failed"), outcome.reply);
            return;
        }
        journal(m, QStringLiteral("retrying"), outcome.reply);
        d.backoff = d.backoff.count() == 0 ? m_tuning.firstRetry
                                           : std::min(d.backoff * 2, m_tuning.maxRetry);
        d.notBefore = Steady::now() + d.backoff;
        m_status.problem = QStringLiteral("%1 (%2): retrying: %3")
                               .arg(m.recipient, channelName(m.channel), outcome.reply);
        publish();
        return;
    case SendOutcome::Kind::Refused:
        if (m.test) {
            emit tested(key, false, outcome.reply);
            finish(d, QStringLiteral("refused"), outcome.reply);
            return;
        }
        // Told once; the messages wait for settings that work.
        d.heldBy = outcome.reply;
        journal(m, QStringLiteral("refused"), outcome.reply);
        m_status.problem = QStringLiteral("%1 (%2): refused, held until the settings change: %3")
                               .arg(m.recipient, channelName(m.channel), outcome.reply);
        publish();
        return;
    }
}

void NotifyWorker::finish(Destination &d, const QString &result, const QString &reply)
{
    const OutMessage m = d.queue.front();
    d.queue.pop_front();
    QString reason;
    if (!m_outbox.done(m, &reason))
        emit failed(reason);
    journal(m, result, reply);
    publish();
}

void NotifyWorker::journal(const OutMessage &m, const QString &result, const QString &reply)
{
    QString reason;
    if (!m_journal.isOpen()) {
        const QString file = QDir(m_folder).filePath(QStringLiteral("notifications.csv"));
        const bool fresh = !QFileInfo::exists(file) || QFileInfo(file).size() == 0;
        if (!QDir().mkpath(m_folder) ||
            !m_journal.open(file, DurableAppend::Mode::Append, &reason) ||
            (fresh && !m_journal.append(JournalHeader, &reason))) {
            m_journal.close();
            emit failed(reason.isEmpty() ? QStringLiteral("Cannot make %1.").arg(m_folder)
                                         : reason);
            return;
        }
    }
    const QByteArray row = csvField(utcText(now())) + ',' + csvField(m.recipient) + ',' +
                           csvField(channelName(m.channel)) + ',' + csvField(result) + ',' +
                           csvField(m.subject) + ',' + csvField(reply) + '\n';
    if (!m_journal.append(row, &reason))
        emit failed(reason);
}

void NotifyWorker::heartbeat(bool trouble, const QString &why)
{
    const Heartbeat &h = m_config.heartbeat;
    if (h.url.isEmpty())
        return;
    QString url = h.url;
    while (url.endsWith(u'/'))
        url.chop(1);
    if (trouble)
        url += QStringLiteral("/fail");
    // A failure ping carries its reason for whoever reads the checker.
    const QByteArray body =
        (trouble ? why : QStringLiteral("%1 is running").arg(m_station)).toUtf8();
    const SendOutcome outcome = CurlSend::ping(url, h.post || trouble, body, m_config.push.caFile);
    if (outcome.kind != SendOutcome::Kind::Sent) {
        OutMessage m;
        m.recipient = QStringLiteral("heartbeat");
        m.channel = NotifyChannel::Push;
        m.subject = trouble ? QStringLiteral("failure ping") : QStringLiteral("heartbeat");
        journal(m, QStringLiteral("failed"), outcome.reply);
    }
}

void NotifyWorker::publish()
{
    int waiting = 0;
    for (const auto &[key, d] : m_destinations)
        waiting += static_cast<int>(d.queue.size());
    m_status.waiting = waiting;
    if (m_status == m_told)
        return;
    m_told = m_status;
    emit statusChanged(m_status);
}
