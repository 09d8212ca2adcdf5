// SPDX-License-Identifier: GPL-3.0-or-later
// reportshot OUT.pdf: the daily report of a sample day (a row a minute, pH
// over its high limit in the afternoon, the line lost once), for the
// README's picture: pdftoppm -png -r 60 -singlefile OUT.pdf docs/report
#include "alarms/alarmjournal.h"
#include "logging/logformat.h"
#include "measure/measurementrecord.h"
#include "report/reportmaker.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>

namespace {

// Fabricates 24 hours of station data in a temporary directory and has the report maker turn them
// into a PDF at the path given as the first argument. The measurement log comes first, then the
// alarm journal, whose entries are built by a small helper that stores local times as UTC. Both
// are on disk before the request naming them is filled in, since the report is made from those
// paths. Exit status is 2 for a missing argument and 1 when the log cannot be opened or the report
// fails.
AlarmTransition at(const QDateTime &when, const char *tag, AlarmEvent event,
                   std::optional<double> value = {}, std::optional<double> limit = {})
{
    AlarmTransition t;
    t.at = when.toUTC();
    t.tag = QString::fromLatin1(tag);
    t.event = event;
    t.priority = AlarmPriority::High;
    t.value = value;
    t.limit = limit;
    return t;
}

} // namespace

int main(int argc, char *argv[])
{
    // Constructed before argc is checked because Qt takes its own options out of argv.
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("usage: reportshot OUT.pdf\n", stderr);
        return 2;
    }
    // Removed with its contents when main returns, so it has to outlive the report call.
    QTemporaryDir dir;
    const QDate day(2026, 12, 14);
    const QDateTime from(day, QTime(6, 0));
    const QString log = dir.filePath(QStringLiteral("tank4.csv"));
    {
        // The inner block closes the file, flushing it before the report reads it.
        QFile f(log);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        MeasurementRecord r;
        QString text = LogFormat::header(r, day, QFileInfo(log).fileName());
        for (int m = 0; m < 24 * 60; ++m) {
            const double h = m / 60.0;
            // Peaks ten hours in, at 16:00, with 7.9 + 0.7 = 8.6; the lowest value is 7.2 at
            // 04:00.
            r.PhValue = std::round((7.9 + 0.7 * std::sin((h - 4) / 24 * 2 * M_PI)) * 1e4) / 1e4;
            // At pH 8.6 this gives (7 - 8.6) * 59.16 = -94.66 mV.
            r.PhMillivolts = std::round((7 - r.PhValue) * 59.16 * 100) / 100;
            r.Therm1 = std::round((14 + 3 * std::sin((h - 8) / 24 * 2 * M_PI)) * 100) / 100;
            r.Therm2 = std::round((r.Therm1 + 0.4) * 100) / 100;
            r.Therm3 = 18.5;
            r.FlowHz = m >= 600 && m < 640 ? 0 : 40;
            r.LitersPerMin = r.FlowHz > 0 ? 1.39 : 0;
            // Rows are a minute apart, so litres per minute add directly: 1400 flowing minutes add
            // 1946 litres.
            r.TotalLiters += r.LitersPerMin;
            std::array<bool, LogColumnCount> fresh;
            // The rows for 16:00, 16:01 and 16:02 have every column marked not fresh.
            fresh.fill(!(m >= 600 && m < 603));
            // QTime wraps at midnight, so row 1080 is stamped 00:00.
            text += LogFormat::row(r, from.time().addSecs(m * 60),
                                   QString::number(r.TotalLiters, 'f', 2), fresh);
        }
        f.write(text.toUtf8());
    }
    const QString journal = dir.filePath(QStringLiteral("alarms"));
    {
        AlarmJournal j(journal);
        j.append(at(QDateTime(day, QTime(14, 12)), "ph_h", AlarmEvent::Raised, 8.5, 8.5));
        j.append(at(QDateTime(day, QTime(14, 20)), "ph_h", AlarmEvent::Acknowledged));
        j.append(at(QDateTime(day, QTime(17, 41)), "ph_h", AlarmEvent::Returned, 8.44, 8.5));
        j.append(at(QDateTime(day, QTime(16, 0, 4)), "line_lost", AlarmEvent::Raised));
        j.append(at(QDateTime(day, QTime(16, 3, 10)), "line_lost", AlarmEvent::Returned));
    }
    ReportRequest request;
    request.from = from;
    // Matches the 1440 rows, the last being 05:59.
    request.to = from.addDays(1);
    request.title = QStringLiteral("Daily report");
    request.station = QStringLiteral("tank4");
    request.logFiles = {log};
    request.journalFiles = Reports::journalFilesFor(journal, request.from, request.to);
    // The 8.5 here repeats the limit stored in the ph_h entries; change them together.
    request.definitions.limits = {{Quantity::Ph, AlarmLimit::H, 8.5, 0.05, std::chrono::seconds(30),
                                   std::chrono::seconds(0), AlarmPriority::High, false},
                                  {Quantity::Ph, AlarmLimit::L, 6.5, 0.05, std::chrono::seconds(30),
                                   std::chrono::seconds(0), AlarmPriority::High, false},
                                  {Quantity::FlowLpm, AlarmLimit::L, 0.5, 0.25,
                                   std::chrono::seconds(60), std::chrono::seconds(0),
                                   AlarmPriority::Medium, false}};
    request.calibration = QByteArray(R"({"date":"2026-12-01T08:42:17.000Z",)"
                                     R"("due":"2026-12-31T08:42:17.000Z","slope_percent":99.12,)"
                                     R"("offset_mv":1.45,"electrode":"180312","verdict":"pass"})");
    const Reports::Made made = Reports::make(request, QString::fromLocal8Bit(argv[1]));
    if (made.error) {
        std::fprintf(stderr, "reportshot: %s\n", qPrintable(*made.error));
        return 1;
    }
    return 0;
}
