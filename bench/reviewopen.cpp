// SPDX-License-Identifier: GPL-3.0-or-later
// Opening long logs in the real review window: a week and a month of rows a
// second apart (a run a day), written through the logger's own format, each
// opened as "Open Log..." opens it, with a precise 2 ms heartbeat on the UI
// thread whose lateness is what an operator would feel in any window of the
// program meanwhile. Timed from the open to the plot's first painting after
// the rows are in; the heartbeat runs on until the window has closed again.
// Then a month's alarm journal (a transition a minute) opened beside the
// week, timed from the open to the plot painted with its intervals.
// Prints "name: value" lines, asserts no time.
//
//   bench_reviewopen [FOLDER]   (default: the system's temporary folder)

#include "benchutil.h"
#include "loggen.h"
#include "scripteddialogs.h"

#include "alarms/alarmjournal.h"
#include "ui/review/logreviews.h"
#include "ui/review/reviewplot.h"
#include "ui/review/reviewwindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <vector>

namespace {

constexpr qint64 WeekRows = 7 * 86'400;
constexpr qint64 MonthRows = 30 * 86'400;
constexpr int IntervalMs = 1000;
constexpr int TailMs = 1000; // heartbeat after the first picture: zooms, late replots

// How late each 2 ms beat fires past its due time, while it runs.
class Heartbeat
{
public:
    Heartbeat()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const long long now = monotonicNs();
            lateMs.push_back(std::max(0.0, nsToMs(now - m_due)));
            m_due = now + BeatNs;
            const double cpu = threadCpuMs();
            busyMs.push_back(cpu - m_cpu);
            m_cpu = cpu;
        });
    }
    void start()
    {
        lateMs.clear();
        busyMs.clear();
        m_due = monotonicNs() + BeatNs;
        m_cpu = threadCpuMs();
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    std::vector<double> lateMs;
    // Processor time the UI thread took between two beats: what the
    // lateness would be on an idle machine, whatever else runs on this one.
    std::vector<double> busyMs;

private:
    static constexpr long long BeatNs = 2'000'000;
    QTimer m_timer;
    long long m_due = 0;
    double m_cpu = 0;
};

// Turns the event loop until the condition holds or the time is up.
template <typename Done> bool spinUntil(Done done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// Counts paintings of a widget.
struct PaintCounter : QObject
{
    int paints = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

struct Opened
{
    double seconds = -1;
    double stallMax = 0;
    double stallP99 = 0;
    double busyMax = 0;
};

Opened openAndClose(const QString &file, qint64 rows)
{
    ScriptedDialogs dialogs;
    LogReviews windows(dialogs);
    Heartbeat beat;
    beat.start();
    QElapsedTimer clock;
    clock.start();
    QPointer<ReviewWindow> w = windows.open(file);
    // Watched from the start: the plot may paint in the same pass of the
    // event loop as the rows come in. Only paintings after them count.
    PaintCounter painted;
    QWidget *area = w->findChild<QWidget *>(QStringLiteral("plotArea"));
    area->installEventFilter(&painted);
    bool shown = false;
    QObject::connect(w.data(), &ReviewWindow::rowsShown, [&] {
        shown = true;
        painted.paints = 0;
    });
    Opened out;
    if (!spinUntil([&] { return shown; }, 600'000)) {
        std::fprintf(stderr, "%s: not shown\n", qPrintable(file));
        return out;
    }
    if (!spinUntil([&] { return painted.paints > 0; }, 60'000)) {
        std::fprintf(stderr, "%s: plot never painted\n", qPrintable(file));
        return out;
    }
    out.seconds = double(clock.nsecsElapsed()) / 1e9;
    if (!w->columns() || w->columns()->rowCount() != std::size_t(rows))
        std::fprintf(stderr, "%s: rows missing\n", qPrintable(file));
    // What an operator does next: a closer look, and back.
    QElapsedTimer tail;
    tail.start();
    spinUntil([&] { return tail.elapsed() >= TailMs / 2; }, TailMs);
    w->setTimeRange(w->columns()->firstTime(), w->columns()->firstTime() + 6 * 3600);
    spinUntil([&] { return tail.elapsed() >= TailMs; }, 2 * TailMs);
    w->close();
    spinUntil([&] { return w.isNull(); }, 60'000);
    beat.stop();
    out.stallMax = percentile(beat.lateMs, 1.0);
    out.stallP99 = percentile(beat.lateMs, 0.99);
    out.busyMax = percentile(beat.busyMs, 1.0);
    return out;
}

// A month of transitions a minute apart, three alarms taking turns to be
// raised, acknowledged and returned, as the journal writes its rows (written
// at once here: the journal's own appends wait for the disk each).
qint64 writeJournal(const QString &file, const QDateTime &from)
{
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return -1;
    QByteArray out = AlarmJournal::header();
    const QString tags[] = {QStringLiteral("ph_h"), QStringLiteral("therm1_hh"),
                            QStringLiteral("flow_lpm_l")};
    qint64 rows = 0;
    for (int minute = 0; minute < 31 * 24 * 60; ++minute, ++rows) {
        AlarmTransition t;
        t.at = from.toUTC().addSecs(minute * 60);
        t.tag = tags[(minute / 3) % 3];
        t.priority = AlarmPriority((minute / 3) % 3);
        t.limit = 8.5;
        switch (minute % 3) {
        case 0:
            t.event = AlarmEvent::Raised;
            t.to = AlarmState::ActiveUnacknowledged;
            t.value = 8.61;
            break;
        case 1:
            t.event = AlarmEvent::Acknowledged;
            t.from = AlarmState::ActiveUnacknowledged;
            t.to = AlarmState::ActiveAcknowledged;
            t.who = QStringLiteral("operator");
            break;
        default:
            t.event = AlarmEvent::Returned;
            t.from = AlarmState::ActiveAcknowledged;
            t.value = 8.42;
            break;
        }
        out += AlarmJournal::row(t);
    }
    return f.write(out) == out.size() ? rows : -1;
}

struct JournalOpened
{
    double seconds = -1;
    double busyMax = 0;
    qsizetype intervals = 0;
};

JournalOpened openJournalBeside(const QString &log, const QString &journal)
{
    ScriptedDialogs dialogs;
    LogReviews windows(dialogs);
    QPointer<ReviewWindow> w = windows.open(log);
    bool shown = false;
    QObject::connect(w.data(), &ReviewWindow::rowsShown, [&shown] { shown = true; });
    JournalOpened out;
    if (!spinUntil([&] { return shown; }, 600'000))
        return out;
    spinUntil([] { return false; }, 500); // settled, drawn
    // Watched from before the open: the plot may paint in the same pass of
    // the event loop as the journal comes in. Only paintings after it count.
    PaintCounter painted;
    QWidget *area = w->findChild<QWidget *>(QStringLiteral("plotArea"));
    area->installEventFilter(&painted);
    bool read = false;
    QObject::connect(w.data(), &ReviewWindow::journalShown, [&] {
        read = true;
        painted.paints = 0;
    });
    Heartbeat beat;
    beat.start();
    QElapsedTimer clock;
    clock.start();
    w->openJournal(journal);
    if (!spinUntil([&] { return read && painted.paints > 0; }, 120'000))
        return out;
    out.seconds = double(clock.nsecsElapsed()) / 1e9;
    spinUntil([] { return false; }, 500); // a zoom's worth of living with the bands
    beat.stop();
    out.busyMax = percentile(beat.busyMs, 1.0);
    out.intervals = w->alarmIntervals().size();
    w->close();
    spinUntil([&] { return w.isNull(); }, 60'000);
    return out;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir(argc > 1
                          ? QString::fromLocal8Bit(argv[1]) + QStringLiteral("/reviewopen-XXXXXX")
                          : QDir::tempPath() + QStringLiteral("/reviewopen-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const QDateTime start(QDate(2026, 11, 2), QTime(0, 0));
    const QString week = dir.filePath(QStringLiteral("week.txt"));
    const QString month = dir.filePath(QStringLiteral("month.txt"));
    LogGen::writeLog(week, start, IntervalMs, WeekRows, 7);
    LogGen::writeLog(month, start, IntervalMs, MonthRows, 30);
    std::printf("review_week_file_mb: %.1f\n", double(QFileInfo(week).size()) / 1e6);
    std::printf("review_month_file_mb: %.1f\n", double(QFileInfo(month).size()) / 1e6);
    std::fflush(stdout);

    // The same heartbeat with nothing to do: what the machine's other load
    // costs, to set the figures below against.
    {
        Heartbeat beat;
        beat.start();
        QElapsedTimer idle;
        idle.start();
        spinUntil([&] { return idle.elapsed() >= 3000; }, 6000);
        beat.stop();
        std::printf("review_ui_stall_idle_ms_max: %.2f\n", percentile(beat.lateMs, 1.0));
        std::printf("review_ui_stall_idle_ms_p99: %.2f\n", percentile(beat.lateMs, 0.99));
        std::printf("review_ui_busy_idle_ms_max: %.2f\n", percentile(beat.busyMs, 1.0));
    }
    const Opened w = openAndClose(week, WeekRows);
    std::printf("review_open_week_s: %.2f\n", w.seconds);
    std::printf("review_ui_stall_week_ms_max: %.2f\n", w.stallMax);
    std::printf("review_ui_stall_week_ms_p99: %.2f\n", w.stallP99);
    std::printf("review_ui_busy_week_ms_max: %.2f\n", w.busyMax);
    std::fflush(stdout);
    const Opened m = openAndClose(month, MonthRows);
    std::printf("review_open_month_s: %.2f\n", m.seconds);
    std::printf("review_ui_stall_month_ms_max: %.2f\n", m.stallMax);
    std::printf("review_ui_stall_month_ms_p99: %.2f\n", m.stallP99);
    std::printf("review_ui_busy_month_ms_max: %.2f\n", m.busyMax);
    std::printf("review_ui_stall_ms_max: %.2f\n", std::max(w.stallMax, m.stallMax));
    std::fflush(stdout);

    const QString journal = dir.filePath(QStringLiteral("2026-11.csv"));
    const qint64 transitions = writeJournal(journal, start);
    std::printf("review_journal_transitions: %lld\n", static_cast<long long>(transitions));
    const JournalOpened j = openJournalBeside(week, journal);
    std::printf("review_journal_intervals: %lld\n", static_cast<long long>(j.intervals));
    std::printf("review_journal_open_s: %.3f\n", j.seconds);
    std::printf("review_ui_busy_journal_ms_max: %.2f\n", j.busyMax);
    return w.seconds > 0 && m.seconds > 0 && j.seconds > 0 ? 0 : 1;
}
