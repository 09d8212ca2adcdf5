// SPDX-License-Identifier: GPL-3.0-or-later
// Appends alarm transitions to the journal in the folder named on the command
// line, as fast as the disk takes them, and prints "row N" after each one is
// on the disk, until it is killed. Rows differ in length, so that a kill can
// fall anywhere in one.
#include "alarms/alarmjournal.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: journalchild FOLDER\n");
        return 2;
    }
    AlarmJournal journal(QString::fromLocal8Bit(argv[1]));
    QObject::connect(&journal, &AlarmJournal::failed, [](const QString &reason) {
        std::printf("failed %s\n", qPrintable(reason));
        std::fflush(stdout);
    });
    const QDateTime start(QDate(2027, 1, 2), QTime(3, 0), Qt::UTC);
    for (int i = 0;; ++i) {
        AlarmTransition t;
        t.at = start.addSecs(60 * i);
        t.tag = QStringLiteral("therm1_h");
        t.event = i % 2 ? AlarmEvent::Returned : AlarmEvent::Raised;
        t.from = i % 2 ? AlarmState::ActiveUnacknowledged : AlarmState::Normal;
        t.to = i % 2 ? AlarmState::ReturnedUnacknowledged : AlarmState::ActiveUnacknowledged;
        t.value = 80.25 + i;
        t.limit = 80;
        t.priority = AlarmPriority::High;
        t.note = QString::number(i) + QStringLiteral(" say \"so\" ") +
                 QString(1 + (i * 977) % 9000, u'\u00e4');
        if (!journal.append(t))
            return 1;
        std::printf("row %d\n", i);
        std::fflush(stdout);
    }
}
