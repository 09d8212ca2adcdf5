// SPDX-License-Identifier: GPL-3.0-or-later
// Who is told what, and when: the flood gate's digest, chattering, the
// recipients' priorities, escalation; on the fake clock.
#include "fakeclock.h"
#include "notify/notifier.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// One event in a scripted run, at atS seconds after the start. Steps must be listed in rising time
// order, because the replay in floodAndChatter() counts its seconds forward and does not start
// over for each step.
struct Step
{
    int atS = 0;
    NotifyKind kind = NotifyKind::AlarmRaised;
    QString tag;
    NotifyPriority priority = NotifyPriority::High;
    bool chattering = false;
};

// Value and limit are fixed at 9 and 8.5, which is where the "9 > 8.5" in the expected subjects
// comes from. The step's own atS is not read here: the caller works out the time and passes it in.
NotifyEvent eventOf(const Step &s, const QDateTime &at)
{
    NotifyEvent e;
    e.kind = s.kind;
    e.tag = s.tag;
    e.description = s.tag;
    e.value = 9;
    e.limit = 8.5;
    e.priority = s.priority;
    e.chattering = s.chattering;
    // Everything but an acknowledgement counts as unacknowledged, line events included.
    e.unacknowledged = s.kind != NotifyKind::AlarmAcknowledged;
    e.at = at.toUTC();
    return e;
}

// Level 0 is told at once, and higher levels only when escalation reaches them. Priorities and the
// wish for other events stay at the defaults of Recipient, and the "low priority" and "normal
// again" rows below depend on those.
Recipient recipient(const QString &name, int level = 0)
{
    Recipient r;
    r.name = name;
    r.email = name + QStringLiteral("@plant.example");
    r.level = level;
    return r;
}

} // namespace
// Lets the list travel in a QVariant, as test data columns do. The macro specialises a Qt
// template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(QList<Step>)

class TestNotifier : public QObject
{
    Q_OBJECT
private slots:
    void floodAndChatter_data();
    void floodAndChatter();
    void escalatesUntilAcknowledged();
    void bothChannelsOneGate();
};

// Each row pairs a script of steps with the subjects expected for one recipient, in order. The
// fields in a step are second, kind, tag, priority and chattering.
void TestNotifier::floodAndChatter_data()
{
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<QStringList>("told");
    const auto H = NotifyPriority::High;
    const auto L = NotifyPriority::Low;
    const auto R = NotifyKind::AlarmRaised;
    QTest::newRow("one alarm: at once")
        << QList<Step>{{0, R, "a", H, false}} << QStringList{"tank4 HIGH a 9 > 8.5"};
    // The alarm at 0 goes at once and starts the minute. Those at 10, 20 and 30 are held and leave
    // as one message, which names b, the earliest held, and counts c and d as "2 more".
    QTest::newRow("four in a minute: the first, then one digest")
        << QList<Step>{{0, R, "a", H, false},
                       {10, R, "b", H, false},
                       {20, R, "c", H, false},
                       {30, R, "d", H, false}}
        << QStringList{"tank4 HIGH a 9 > 8.5", "tank4 HIGH b 9 > 8.5 and 2 more"};
    // The boundary case: a gap of exactly 60 seconds is enough for b to go out under its own
    // subject.
    QTest::newRow("a minute apart: each at once")
        << QList<Step>{{0, R, "a", H, false}, {60, R, "b", H, false}}
        << QStringList{"tank4 HIGH a 9 > 8.5", "tank4 HIGH b 9 > 8.5"};
    // The steps are 70 seconds apart, longer than the gate's minute, so it is the chattering rule
    // and not the gate that silences the second and third.
    QTest::newRow("chattering: told once while it chatters")
        << QList<Step>{{0, R, "a", H, true}, {70, R, "a", H, true}, {140, R, "a", H, true}}
        << QStringList{"tank4 HIGH a 9 > 8.5 (chattering)"};
    // The middle step is the same alarm without the chattering mark. It is told as an ordinary
    // alarm and also ends the spell, so the next chattering one counts as new.
    QTest::newRow("chattering again after a quiet spell: told again")
        << QList<Step>{{0, R, "a", H, true}, {70, R, "a", H, false}, {140, R, "a", H, true}}
        << QStringList{"tank4 HIGH a 9 > 8.5 (chattering)", "tank4 HIGH a 9 > 8.5",
                       "tank4 HIGH a 9 > 8.5 (chattering)"};
    QTest::newRow("low priority: not asked for")
        << QList<Step>{{0, R, "a", L, false}} << QStringList{};
    QTest::newRow("normal again: only for who asks")
        << QList<Step>{{0, NotifyKind::AlarmReturned, "a", H, false}} << QStringList{};
    // A single held message keeps its own wording when it is released. The "and N more" form is
    // for two or more.
    QTest::newRow("line lost and back inside a minute: the second waits")
        << QList<Step>{{0, NotifyKind::LineLost, "", H, false},
                       {5, NotifyKind::LineBack, "", H, false}}
        << QStringList{"tank4 line to the instrument lost", "tank4 line to the instrument back"};
}

void TestNotifier::floodAndChatter()
{
    QFETCH(QList<Step>, steps);
    QFETCH(QStringList, told);
    FakeClock clock;
    Notifier n(clock);
    NotifyConfig c;
    c.recipients << recipient(QStringLiteral("night"));
    n.setConfig(c);
    n.setStation(QStringLiteral("tank4"));
    QSignalSpy spy(&n, &Notifier::messageReady);
    const QDateTime start = clock.current;
    int at = 0;
    for (const Step &s : steps) {
        // Ticks once for every second before the step. The counter carries over between steps, and
        // the step's own second gets its tick only after the event has been told, at the start of
        // the next run of ticks.
        for (; at < s.atS; ++at) {
            clock.current = start.addSecs(at);
            n.tick();
        }
        clock.current = start.addSecs(s.atS);
        n.tell(eventOf(s, clock.current));
    }
    // Before the gate's minute is up nothing more goes.
    if (told.size() > 1 && steps.last().atS - steps.first().atS < 60) {
        clock.current = start.addSecs(59);
        n.tick();
        QCOMPARE(spy.size(), 1);
    }
    // The latest step in the table is at 140, so running to 400 leaves room for its minute to pass
    // and for any surplus message to show up.
    for (; at < 400; ++at) {
        clock.current = start.addSecs(at);
        n.tick();
    }
    QStringList subjects;
    for (const QList<QVariant> &args : spy)
        subjects << args.at(0).value<OutMessage>().subject;
    QCOMPARE(subjects, told);
}

void TestNotifier::escalatesUntilAcknowledged()
{
    FakeClock clock;
    Notifier n(clock);
    NotifyConfig c;
    // Levels 0, 1 and 2 with a step of 15 minutes: the first is told at once, the second after 15
    // minutes and the third after 30.
    c.recipients << recipient(QStringLiteral("first")) << recipient(QStringLiteral("second"), 1)
                 << recipient(QStringLiteral("third"), 2);
    c.escalation = 15min;
    n.setConfig(c);
    n.setStation(QStringLiteral("tank4"));
    QSignalSpy spy(&n, &Notifier::messageReady);
    const auto to = [&](qsizetype i) { return spy.at(i).at(0).value<OutMessage>(); };
    const QDateTime start = clock.current;
    n.tell(eventOf({0, NotifyKind::AlarmRaised, "ph_h", NotifyPriority::High, false}, start));
    QCOMPARE(spy.size(), 1);
    QCOMPARE(to(0).recipient, QStringLiteral("first"));
    // One second short of the step, at 899 seconds, nothing may go. At 900 the second is told.
    clock.current = start.addSecs(15 * 60 - 1);
    n.tick();
    QCOMPARE(spy.size(), 1);
    clock.current = start.addSecs(15 * 60);
    n.tick();
    QCOMPARE(spy.size(), 2);
    QCOMPARE(to(1).recipient, QStringLiteral("second"));
    QCOMPARE(to(1).subject, QStringLiteral("tank4 UNACKNOWLEDGED 15 min HIGH ph_h 9 > 8.5"));
    clock.current = start.addSecs(30 * 60);
    n.tick();
    // Only one message is added at 30 minutes, and it is the third's: those told earlier do not
    // get the alarm again when it escalates.
    QCOMPARE(spy.size(), 3);
    QCOMPARE(to(2).recipient, QStringLiteral("third"));
    // The tag ties the acknowledgement to the alarm raised above, and who ends up in the subject
    // as "by jdoe".
    NotifyEvent ack = eventOf(
        {0, NotifyKind::AlarmAcknowledged, "ph_h", NotifyPriority::High, false}, clock.current);
    ack.who = QStringLiteral("jdoe");
    n.tell(ack);
    // The third heard of it only now: the acknowledgement waits out its minute.
    QCOMPARE(spy.size(), 5);
    clock.current = start.addSecs(31 * 60);
    n.tick();
    QStringList acked;
    // The first three messages are the alarm itself, so the acknowledgements start at index 3. The
    // third recipient's comes last because it was held for a minute.
    for (qsizetype i = 3; i < spy.size(); ++i) {
        QCOMPARE(to(i).subject, QStringLiteral("tank4 acknowledged ph_h by jdoe"));
        acked << to(i).recipient;
    }
    QCOMPARE(acked, (QStringList{"first", "second", "third"}));
    // Acknowledged: nobody further is told, however long it stays.
    clock.current = start.addSecs(120 * 60);
    n.tick();
    // Three alarm messages and three acknowledgements, with none added by the 89 further minutes.
    QCOMPARE(spy.size(), 6);
}

void TestNotifier::bothChannelsOneGate()
{
    FakeClock clock;
    Notifier n(clock);
    NotifyConfig c;
    // The helper has already set an email address, so adding a push address gives one recipient
    // two channels.
    Recipient r = recipient(QStringLiteral("night"));
    r.pushUrl = QStringLiteral("https://push.example/tank");
    r.priorities = {NotifyPriority::High};
    c.recipients << r;
    n.setConfig(c);
    n.setStation(QStringLiteral("tank4"));
    QSignalSpy spy(&n, &Notifier::messageReady);
    n.tell(eventOf({0, NotifyKind::AlarmRaised, "a", NotifyPriority::High, false}, clock.current));
    n.tell(
        eventOf({0, NotifyKind::AlarmRaised, "b", NotifyPriority::Medium, false}, clock.current));
    // Two messages from one alarm, one for each channel: the first channel's message must not make
    // the gate hold back the second's. The Medium alarm b is outside the recipient's priorities
    // and adds nothing.
    QCOMPARE(spy.size(), 2);
    QCOMPARE(spy.at(0).at(0).value<OutMessage>().channel, NotifyChannel::Email);
    QCOMPARE(spy.at(1).at(0).value<OutMessage>().channel, NotifyChannel::Push);
    QCOMPARE(spy.at(1).at(0).value<OutMessage>().address,
             QStringLiteral("https://push.example/tank"));
}

QTEST_GUILESS_MAIN(TestNotifier)
#include "tst_notifier.moc"
