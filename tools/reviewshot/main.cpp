// SPDX-License-Identifier: GPL-3.0-or-later
// Draws docs/review.png: a week of a generated log (a row a second, three
// logging runs) in a review window with its first three traces and the
// cursor on the fourth day's afternoon. With a second name, also
// docs/review-alarms.png: two days of that week beside the alarm journal
// the same values would have written (pH high, thermistor 1 high, flow low).
//
//   reviewshot OUT.png [ALARMS.png]

#include "fakeclock.h"
#include "loggen.h"
#include "scripteddialogs.h"

#include "alarms/alarmengine.h"
#include "alarms/alarmjournal.h"

#include "ui/review/logreviews.h"
#include "ui/review/reviewwindow.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.png [ALARMS.png]\n", argv[0]);
        return 2;
    }
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("tank-week.txt"));
    const QDateTime start(QDate(2026, 12, 7), QTime(6, 0));
    LogGen::writeLog(file, start, 1000, 7 * 86400, 3);

    ScriptedDialogs dialogs;
    LogReviews windows(dialogs);
    ReviewWindow *w = windows.open(file);
    QSignalSpy shown(w, &ReviewWindow::rowsShown);
    if (!shown.wait(120000)) {
        std::fprintf(stderr, "the log was not read\n");
        return 1;
    }
    w->resize(1280, 720);
    w->setCursorTime(double(QDateTime(QDate(2026, 12, 10), QTime(15, 30)).toSecsSinceEpoch()));
    // Let the layout settle and the plot draw at its final size.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
    w->setTimeRange(w->columns()->firstTime() - 3600, w->columns()->lastTime() + 3600);
    QCoreApplication::processEvents();
    if (!w->grab().save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    if (argc < 3)
        return 0;

    // The journal of a week of those values, a reading a minute.
    using namespace std::chrono_literals;
    FakeClock clock;
    clock.current = start;
    AlarmEngine engine(clock);
    AlarmJournal journal(dir.filePath(QStringLiteral("alarms")));
    QObject::connect(&engine, &AlarmEngine::transition,
                     [&](const AlarmTransition &t) { journal.append(t); });
    AlarmDefinitions defs;
    defs.limits = {
        {Quantity::Ph, AlarmLimit::H, 7.5, 0.05, 60s, 60s, AlarmPriority::High, false},
        {Quantity::Therm1, AlarmLimit::H, 23.5, 0.2, 60s, 60s, AlarmPriority::Low, false},
        {Quantity::FlowLpm, AlarmLimit::L, 40, 2, 60s, 60s, AlarmPriority::Medium, false}};
    engine.setDefinitions(defs);
    for (int minute = 0; minute < 7 * 24 * 60; ++minute) {
        clock.current = start.addSecs(minute * 60);
        const MeasurementRecord r = LogGen::record(minute * 60.0);
        engine.readingAccepted(Quantity::Ph, r.PhValue);
        engine.readingAccepted(Quantity::Therm1, r.Therm1);
        engine.readingAccepted(Quantity::FlowLpm, r.LitersPerMin);
    }
    QSignalSpy journalShown(w, &ReviewWindow::journalShown);
    w->openJournal(journal.fileFor(start));
    if (!journalShown.wait(60000)) {
        std::fprintf(stderr, "the journal was not read\n");
        return 1;
    }
    const double from = double(QDateTime(QDate(2026, 12, 9), QTime(0, 0)).toSecsSinceEpoch());
    w->setTimeRange(from, from + 2 * 86400);
    w->setCursorTime(double(QDateTime(QDate(2026, 12, 10), QTime(9, 0)).toSecsSinceEpoch()));
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
    if (!w->grab().save(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
