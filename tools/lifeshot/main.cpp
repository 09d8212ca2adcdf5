// SPDX-License-Identifier: GPL-3.0-or-later
// lifeshot OUT.png: the history window over a sample electrode calibrated
// weekly for two months, its slope wearing, with its projection and usage,
// for the README's picture. The history goes to a temporary folder.
#include "calibration/calibrationhistory.h"
#include "scripteddialogs.h"
#include "ui/calibration/historywindow.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("usage: lifeshot OUT.png\n", stderr);
        return 2;
    }
    QTemporaryDir temp;
    qputenv("XDG_DATA_HOME", QFile::encodeName(temp.filePath(QStringLiteral("data"))));
    CalibrationHistory history(temp.filePath(QStringLiteral("history.jsonl")));
    const QDateTime first(QDate(2026, 10, 5), QTime(8, 30), Qt::UTC);
    for (int week = 0; week < 9; ++week) {
        CalibrationRecord r;
        r.time = first.addDays(7 * week).addSecs(week % 3 * 1800);
        r.station = QStringLiteral("tank4");
        r.user = QStringLiteral("operator1");
        r.electrode = QStringLiteral("180312");
        r.slopePercent = 98.6 - 0.55 * week + 0.25 * std::sin(week * 1.7);
        r.electrodeOffsetMv = 3 + 1.4 * week + 0.8 * std::cos(week * 2.3);
        r.offsetMv = r.electrodeOffsetMv * 4.5427;
        r.asFound = AsFoundCheck{QStringLiteral("7.00"), 7.0, 2600.0, 25.0, 7.03, 0.03};
        r.note = week == 4 ? QStringLiteral("Junction cleaned") : QString();
        if (history.append(r))
            return 1;
    }
    ScriptedDialogs dialogs;
    // Deleted on close, as the calibration window's is.
    auto *w =
        new HistoryWindow(history, dialogs, QStringLiteral("180312"), nullptr, [](const QString &) {
            return std::optional(
                ElectrodeUsage{1512 * 3600.0, 41 * 3600.0, 0.5 * 3600, 6 * 3600, 42.7, 9});
        });
    w->show();
    int status = 1;
    QTimer::singleShot(500, &app, [&] {
        status = w->grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
        app.quit();
    });
    app.exec();
    return status;
}
