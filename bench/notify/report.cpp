// SPDX-License-Identifier: GPL-3.0-or-later
// The report of a week of 1 s rows: a log written here (604,800 rows, a day's
// alarm journal beside it), the PDF made on the report's own thread as the
// program makes it, while a precise 2 ms heartbeat on the window's thread
// tells how late that thread ran meanwhile. Prints "name: value" lines:
// report_week_s (goal < 3), report_ui_stall_ms_max, report_pdf_bytes.
//   bench_report [DAYS]
#include "alarms/alarmjournal.h"
#include "benchutil.h"
#include "core/workerthread.h"
#include "logging/logformat.h"
#include "measure/measurementrecord.h"
#include "report/reportworker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <cstdio>

namespace {

// Each row is handed only a time of day; the date goes in once, through the header. The file
// closes when f goes out of scope, so the log is complete before main uses it.
void writeLog(const QString &path, const QDateTime &from, qint64 rows)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("bench_report: %s", qPrintable(f.errorString()));
    MeasurementRecord record;
    f.write(LogFormat::header(record, from.date(), QFileInfo(path).fileName()).toUtf8());
    QString chunk;
    for (qint64 i = 0; i < rows; ++i) {
        // One radian an hour: pH swings between 6.8 and 7.6 about every 6.3 hours, so it keeps
        // crossing the 7.5 limit set in main.
        const double phase = double(i) / 3600.0;
        record.PhValue = std::round((7.2 + 0.4 * std::sin(phase)) * 1e4) / 1e4;
        record.PhMillivolts = std::round(-12 * std::sin(phase) * 100) / 100;
        record.Therm1 = 20 + std::round(3 * std::sin(phase / 24) * 100) / 100;
        record.Therm2 = 21;
        record.Therm3 = 22;
        record.FlowHz = 40;
        record.LitersPerMin = 1.25;
        // The running total fits the constant flow: 1.25 litres a minute is 1/48 litre a second,
        // so row 48 reads 1.00.
        chunk += LogFormat::row(record, from.time().addSecs(int(i % 86400)),
                                QString::number(double(i) / 48, 'f', 2));
        // Writing out about a million characters at a time keeps memory flat however many days are
        // asked for; the write after the loop saves the remainder.
        if (chunk.size() > (1 << 20)) {
            f.write(chunk.toUtf8());
            chunk.clear();
        }
    }
    f.write(chunk.toUtf8());
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // atoi gives 0 for text that is no number, which max turns into one day.
    const int days = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    QTemporaryDir dir;
    if (!dir.isValid())
        qFatal("bench_report: no temporary folder");
    const QDateTime to(QDate(2026, 12, 15), QTime(0, 0));
    const QDateTime from = to.addDays(-days);
    const QString log = dir.filePath(QStringLiteral("week.csv"));
    writeLog(log, from, qint64(days) * 86400);
    const QString journal = dir.filePath(QStringLiteral("alarms"));
    {
        // The block destroys the journal object before its files are looked up for the request.
        AlarmJournal j(journal);
        for (int i = 0; i < 200; ++i) {
            AlarmTransition t;
            // Raised and returned alternate 50 minutes apart. The last falls at 597,000 s, inside
            // a week's 604,800 s; a shorter run leaves the later ones past its end.
            t.at = from.addSecs(i * 3000).toUTC();
            t.tag = QStringLiteral("ph_h");
            t.event = i % 2 ? AlarmEvent::Returned : AlarmEvent::Raised;
            t.priority = AlarmPriority::High;
            t.value = 7.6;
            t.limit = 7.5;
            j.append(t);
        }
    }

    ReportRequest request;
    request.from = from;
    request.to = to;
    request.title = QStringLiteral("Weekly report");
    request.logFiles = {log};
    request.journalFiles = Reports::journalFilesFor(journal, from, to);
    request.definitions.limits = {{Quantity::Ph, AlarmLimit::H, 7.5, 0.05, std::chrono::seconds(0),
                                   std::chrono::seconds(0), AlarmPriority::High, false}};
    const QString pdf = dir.filePath(QStringLiteral("reports/week.pdf"));

    auto *worker = new ReportWorker;
    WorkerThread thread(QStringLiteral("qev-report"), worker);
    thread.start(QThread::LowPriority);
    double stallMs = 0;
    long long lastBeat = monotonicNs();
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    beat.setInterval(2);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const long long now = monotonicNs();
        // Only the time beyond the 2 ms interval counts: a gap of 9 ms between beats is a stall of
        // 7.
        stallMs = std::max(stallMs, nsToMs(now - lastBeat) - 2);
        lastBeat = now;
    });
    QElapsedTimer took;
    QString error;
    // With app as context the lambda runs on this thread, through its event loop, so error needs
    // no lock and quit() cannot come before exec(). The time includes that hop back.
    QObject::connect(worker, &ReportWorker::made, &app,
                     [&](int, const QString &, const QString &e, qint64 rows, qint64) {
                         const double s = double(took.nsecsElapsed()) / 1e9;
                         error = e;
                         std::printf("report_week_s: %.3f\n", s);
                         std::printf("report_rows: %lld\n", static_cast<long long>(rows));
                         app.quit();
                     });
    beat.start();
    took.start();
    // Set again just before the post, so that the setup since its first value does not count as a
    // stall.
    lastBeat = monotonicNs();
    // The request and path are captured by value, so the report's thread works on its own copies.
    thread.post([worker, request, pdf] { worker->make(0, request, {}, pdf); });
    app.exec();
    beat.stop();
    thread.stop();
    // A failed report still has its time and row lines printed, but ends with 1 and without the
    // stall and size lines.
    if (!error.isEmpty()) {
        std::fprintf(stderr, "bench_report: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("report_ui_stall_ms_max: %.2f\n", stallMs);
    std::printf("report_pdf_bytes: %lld\n", static_cast<long long>(QFileInfo(pdf).size()));
    std::fflush(stdout);
    return 0;
}
