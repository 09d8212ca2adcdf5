// SPDX-License-Identifier: GPL-3.0-or-later
// An alarm engine on the system's clock, for the test that sets that clock
// back and forward under it. At start: ph_h beyond its limit with a 30 s
// on-delay, therm1_h raised and back inside with a 30 s off-delay, therm2_h
// raised and shelved for 10 minutes; "ready" then. Once both delays have run
// out it arms the same again on ph_mv_h and therm3_h and says "armed". It
// ticks each second, and prints each transition and each tick:
//   transition <tag> <event> <ms of the monotonic clock since start>
//   tick <n> <therm2_h's state> <its shelf end, UTC> <the wall clock, UTC>
#include "alarms/alarmengine.h"
#include "core/clock.h"
#include "core/utctime.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

using namespace std::chrono_literals;

namespace {
LimitDefinition high(Quantity q, double value, std::chrono::seconds on, std::chrono::seconds off)
{
    LimitDefinition d;
    d.quantity = q;
    d.limit = AlarmLimit::H;
    d.value = value;
    d.onDelay = on;
    d.offDelay = off;
    return d;
}

void say(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const SystemClock clock;
    const auto start = clock.monotonic();
    AlarmEngine engine(clock);
    AlarmDefinitions defs;
    defs.limits = {high(Quantity::Ph, 8.5, 30s, 0s), high(Quantity::PhMillivolts, 100, 30s, 0s),
                   high(Quantity::Therm1, 30, 0s, 30s), high(Quantity::Therm2, 30, 0s, 0s),
                   high(Quantity::Therm3, 30, 0s, 30s)};
    engine.setDefinitions(defs, {}, false);
    int fired = 0;
    QObject::connect(&engine, &AlarmEngine::transition, [&](const AlarmTransition &t) {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(clock.monotonic() - start);
        say(QStringLiteral("transition %1 %2 %3")
                .arg(t.tag, AlarmNames::eventName(t.event).replace(u' ', u'_'))
                .arg(ms.count()));
        if ((t.tag == QLatin1String("ph_h") && t.event == AlarmEvent::Raised) ||
            (t.tag == QLatin1String("therm1_h") && t.event == AlarmEvent::Returned)) {
            if (++fired == 2) {
                engine.readingAccepted(Quantity::PhMillivolts, 200);
                engine.readingAccepted(Quantity::Therm3, 31);
                engine.readingAccepted(Quantity::Therm3, 20);
                say(QStringLiteral("armed"));
            }
        }
    });
    engine.readingAccepted(Quantity::Ph, 9);
    engine.readingAccepted(Quantity::Therm1, 31);
    engine.readingAccepted(Quantity::Therm1, 20);
    engine.readingAccepted(Quantity::Therm2, 31);
    if (!engine.shelve(QStringLiteral("therm2_h"), 10min, {}, QStringLiteral("test")))
        return 1;
    say(QStringLiteral("ready"));
    int n = 0;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        engine.tick();
        const AlarmStatus s = *engine.status(QStringLiteral("therm2_h"));
        say(QStringLiteral("tick %1 %2 %3 %4")
                .arg(++n)
                .arg(AlarmNames::stateName(s.state).replace(u' ', u'_'),
                     s.shelvedUntil.isValid() ? utcText(s.shelvedUntil) : QStringLiteral("-"),
                     utcText(clock.nowUtc())));
    });
    ticks.start(1000);
    return app.exec();
}
