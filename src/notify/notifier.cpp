// SPDX-License-Identifier: GPL-3.0-or-later
#include "notifier.h"

#include <algorithm>

namespace {

// Turns events into messages for the recipients they concern and passes unacknowledged high alarms
// on to further levels. tell() updates the chatter and escalation state, asks recipientsFor() who
// takes the event, and hands it to toRecipient(), whose gate emits it at once or queues it. Queued
// events leave only through tick(), which also raises the escalations, so it has to be called
// regularly. Gates are kept by recipient name, the other state by alarm tag. sendTest() and
// sendReport() go past the gates.
bool isAlarm(NotifyKind k)
{
    return k == NotifyKind::AlarmRaised || k == NotifyKind::AlarmAcknowledged ||
           k == NotifyKind::AlarmReturned || k == NotifyKind::AlarmEscalated;
}

// A digest lists what it gathers one line each; past this, only how many more.
constexpr qsizetype DigestLines = 200;

} // namespace

Notifier::Notifier(const Clock &clock, QObject *parent) : QObject(parent), m_clock(clock) {}

void Notifier::setConfig(const NotifyConfig &config)
{
    m_config = config;
    // Gathered messages of a recipient no longer there go with it.
    QHash<QString, Gate> kept;
    // Gates are matched by name, so a changed configuration neither restarts a recipient's minute
    // nor loses its queue, while a renamed recipient starts afresh. Running escalations keep their
    // start and level and are measured against the new escalation time at the next tick().
    for (const Recipient &r : m_config.recipients)
        if (m_gates.contains(r.name))
            kept.insert(r.name, m_gates.value(r.name));
    m_gates = kept;
}

// The pointers lead into m_config.recipients and hold only until setConfig() replaces it.
QList<const Recipient *> Notifier::recipientsFor(const NotifyEvent &e) const
{
    QList<const Recipient *> found;
    const QSet<QString> told = m_told.value(e.tag);
    for (const Recipient &r : m_config.recipients) {
        bool takes = false;
        switch (e.kind) {
        case NotifyKind::AlarmRaised:
            takes = r.level == 0 && r.gets(e.priority);
            break;
        case NotifyKind::AlarmReturned:
            takes = r.level == 0 && r.returns && r.gets(e.priority);
            break;
        case NotifyKind::AlarmAcknowledged:
            // Whoever was told of it hears that someone took it on, the
            // escalation's lists too.
            takes =
                told.contains(r.name) || (r.level == 0 && r.acknowledgements && r.gets(e.priority));
            break;
        case NotifyKind::LineLost:
        case NotifyKind::LineBack:
        case NotifyKind::CalibrationDue:
            takes = r.level == 0;
            break;
        // These kinds match nobody here, because tick(), sendTest() and sendReport() choose their
        // recipients themselves.
        case NotifyKind::AlarmEscalated:
        case NotifyKind::Test:
        case NotifyKind::Report:
            break;
        }
        if (takes)
            found << &r;
    }
    return found;
}

// The order of steps matters. A repeated raise of a chattering alarm returns before it can start
// an escalation or reach anyone, and m_told is cleared last because recipientsFor() needs it to
// find who should hear of an acknowledgement.
void Notifier::tell(const NotifyEvent &e)
{
    if (isAlarm(e.kind)) {
        if (!e.chattering)
            m_chatterTold.remove(e.tag);
        else if (e.kind == NotifyKind::AlarmRaised) {
            // Told once as chattering; again only once it has been quiet.
            if (m_chatterTold.contains(e.tag))
                return;
            m_chatterTold.insert(e.tag);
        }
        // A further raise of the same tag keeps the first start time, so repeated raises do not
        // put the escalation off.
        if (e.kind == NotifyKind::AlarmRaised && e.priority == NotifyPriority::High &&
            e.unacknowledged && !m_escalating.contains(e.tag))
            m_escalating[e.tag] = Escalating{e, m_clock.monotonic(), 0};
        // A return alone does not end the escalation: while the event still says unacknowledged,
        // the alarm goes on to the next levels.
        if (e.kind == NotifyKind::AlarmAcknowledged || !e.unacknowledged)
            m_escalating.erase(e.tag);
    }
    const QList<const Recipient *> to = recipientsFor(e);
    for (const Recipient *r : to) {
        toRecipient(*r, e);
        if (e.kind == NotifyKind::AlarmRaised)
            m_told[e.tag].insert(r->name);
    }
    if (isAlarm(e.kind) && !e.unacknowledged && e.kind != NotifyKind::AlarmRaised)
        m_told.remove(e.tag);
}

void Notifier::forget(const QString &tag)
{
    m_escalating.erase(tag);
    m_told.remove(tag);
}

// Once something waits, later events join the queue even after the minute is over, which keeps
// them in order. With events at 0, 20 and 40 seconds, the first leaves at once and the other two
// go as one digest at the first tick() from 60 seconds on. sentOnce lets the very first message
// through whatever the clock reads.
void Notifier::toRecipient(const Recipient &r, const NotifyEvent &e)
{
    Gate &gate = m_gates[r.name];
    const Clock::Monotonic now = m_clock.monotonic();
    if (gate.waiting.isEmpty() && (!gate.sentOnce || now - gate.lastSent >= FloodInterval)) {
        gate.sentOnce = true;
        gate.lastSent = now;
        emitTo(r, {e});
        return;
    }
    gate.waiting << e;
}

void Notifier::release(const Recipient &r, Gate &gate)
{
    // The queue is emptied as it is taken, so nothing is released twice, and the next minute
    // counts from this release.
    const QList<NotifyEvent> events = std::exchange(gate.waiting, {});
    gate.lastSent = m_clock.monotonic();
    emitTo(r, events);
}

void Notifier::tick()
{
    const Clock::Monotonic now = m_clock.monotonic();
    for (const Recipient &r : m_config.recipients) {
        auto g = m_gates.find(r.name);
        if (g != m_gates.end() && !g->waiting.isEmpty() && now - g->lastSent >= FloodInterval)
            release(r, *g);
    }
    for (auto &[tag, esc] : m_escalating) {
        const auto waited = now - esc.since;
        // Whole escalation times passed so far: with 15 minutes set and 31 waited this is 2. The
        // loop then goes through each level not yet told, so a late tick() skips none. The
        // escalation time must not be zero; NotifySettings::problem() demands at least one minute.
        const int due = static_cast<int>(waited / m_config.escalation);
        while (esc.level < due) {
            ++esc.level;
            NotifyEvent e = esc.raised;
            e.kind = NotifyKind::AlarmEscalated;
            e.note = QStringLiteral("%1 min").arg(
                std::chrono::duration_cast<std::chrono::minutes>(m_config.escalation).count() *
                esc.level);
            e.at = m_clock.nowUtc();
            for (const Recipient &r : m_config.recipients) {
                if (r.level != esc.level)
                    continue;
                // An escalation passes the same gate as other events and may wait for a digest,
                // but the recipient counts as told from now on.
                toRecipient(r, e);
                m_told[tag].insert(r.name);
            }
        }
    }
}

void Notifier::emitTo(const Recipient &r, const QList<NotifyEvent> &events, bool test)
{
    if (events.isEmpty())
        return;
    const NotifyEvent &first = events.first();
    OutMessage m;
    m.created = m_clock.nowUtc();
    m.recipient = r.name;
    m.test = test;
    m.subject = NotifyTexts::subject(m_station, first);
    m.priority = first.priority;
    for (const NotifyEvent &e : events) {
        m.priority = std::min(m.priority, e.priority); // High comes first
        if (!e.tag.isEmpty() && !m.tags.contains(e.tag))
            m.tags << e.tag;
    }
    if (events.size() == 1) {
        m.body = NotifyTexts::body(m_station, first);
    } else {
        // Three events give the first one's subject with " and 2 more"; the body then lists all
        // three and adds the last in full.
        m.subject += QStringLiteral(" and %1 more").arg(events.size() - 1);
        QStringList lines{QStringLiteral("%1 messages gathered while the last one was a minute "
                                         "old:")
                              .arg(events.size()),
                          QString()};
        for (qsizetype i = 0; i < events.size() && i < DigestLines; ++i)
            lines << QStringLiteral("%1  %2").arg(
                events.at(i).at.toLocalTime().toString(QStringLiteral("HH:mm:ss")),
                NotifyTexts::subject(m_station, events.at(i)));
        if (events.size() > DigestLines)
            lines << QStringLiteral("... and %1 more not listed.").arg(events.size() - DigestLines);
        lines << QString() << QStringLiteral("The latest:") << QString()
              << NotifyTexts::body(m_station, events.last());
        m.body = lines.join(u'\n');
    }
    // The same message is emitted once per channel, with only channel and address changed, so a
    // recipient with both gets two.
    if (!r.email.isEmpty()) {
        m.channel = NotifyChannel::Email;
        m.address = r.email;
        emit messageReady(m);
    }
    if (!r.pushUrl.isEmpty()) {
        m.channel = NotifyChannel::Push;
        m.address = r.pushUrl;
        emit messageReady(m);
    }
}

void Notifier::sendTest()
{
    NotifyEvent e;
    e.kind = NotifyKind::Test;
    e.at = m_clock.nowUtc();
    // Calling emitTo() directly leaves the gate untouched: a test neither waits for the minute nor
    // delays the next alarm.
    for (const Recipient &r : m_config.recipients)
        emitTo(r, {e}, true);
}

void Notifier::sendReport(const QString &file, const QString &subject, const QString &name)
{
    NotifyEvent e;
    e.kind = NotifyKind::Report;
    e.at = m_clock.nowUtc();
    e.note = subject;
    for (const Recipient &r : m_config.recipients) {
        // Reports go by mail only, and neither the recipient's level nor its priorities count
        // here.
        if (!r.reports || r.email.isEmpty())
            continue;
        OutMessage m;
        m.created = e.at;
        m.recipient = r.name;
        m.channel = NotifyChannel::Email;
        m.address = r.email;
        m.subject = NotifyTexts::subject(m_station, e);
        m.body = NotifyTexts::body(m_station, e);
        m.priority = NotifyPriority::Low;
        m.attachment = file;
        m.attachmentName = name;
        emit messageReady(m);
    }
}
