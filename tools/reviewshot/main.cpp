// SPDX-License-Identifier: GPL-3.0-or-later
// Draws docs/review.png: a week of a generated log (a row a second, three
// logging runs) in a review window with its first three traces and the
// cursor on the fourth day's afternoon.
//
//   reviewshot OUT.png

#include "loggen.h"
#include "scripteddialogs.h"

#include "ui/reviewwindow.h"
#include "ui/reviewwindows.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.png\n", argv[0]);
        return 2;
    }
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("tank-week.txt"));
    const QDateTime start(QDate(2026, 12, 7), QTime(6, 0));
    LogGen::writeLog(file, start, 1000, 7 * 86400, 3);

    ScriptedDialogs dialogs;
    ReviewWindows windows(dialogs);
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
    return 0;
}
