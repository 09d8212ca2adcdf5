// SPDX-License-Identifier: GPL-3.0-or-later
// The line statistics and the alarm journal on the system's clock, for the
// test that sets that clock: on each "look" line from standard input, one
// exchange is counted and one transition journalled (in the folder named on
// the command line), stamped by the wall clock; then "line JSON" is printed.
#include "alarms/alarmjournal.h"
#include "link/readmodule.h"
#include "measure/linestatistics.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: clockstepchild FOLDER\n");
        return 2;
    }
    AlarmJournal journal(QString::fromLocal8Bit(argv[1]));
    LineStatistics stats([] { return QDateTime::currentDateTimeUtc(); });
    std::printf("ready\n");
    std::fflush(stdout);
    char line[64];
    for (int i = 0; std::fgets(line, sizeof line, stdin); ++i) {
        if (std::strncmp(line, "look", 4) != 0)
            continue;
        const QString reply = QStringLiteral("*+02800.00");
        stats.record({QStringLiteral("$6RD\r"), reply.toLatin1() + '\r', reply, false,
                      QLatin1Char('6'), ParseReply(reply)});
        AlarmTransition t;
        t.at = QDateTime::currentDateTimeUtc();
        t.tag = QStringLiteral("ph_h");
        t.event = i % 2 ? AlarmEvent::Returned : AlarmEvent::Raised;
        t.from = i % 2 ? AlarmState::ActiveUnacknowledged : AlarmState::Normal;
        t.to = i % 2 ? AlarmState::ReturnedUnacknowledged : AlarmState::ActiveUnacknowledged;
        t.value = 9.5;
        t.limit = 9;
        t.priority = AlarmPriority::High;
        if (!journal.append(t))
            return 1;
        std::printf("line %s\n", stats.json(LineState::Open).constData());
        std::fflush(stdout);
    }
    return 0;
}
