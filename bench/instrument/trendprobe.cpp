// SPDX-License-Identifier: GPL-3.0-or-later
// The program started as main.cpp starts it, over whatever trend file
// $XDG_DATA_HOME holds, with two marks on standard output for
// bench_instrument_trend, each a CLOCK_MONOTONIC time in nanoseconds:
// "shown T" once the main window's first paint is done, "restored T N" once
// the graph holds the N ticks the file kept. It ends when it has both.
#include "app/monitor.h"
#include "benchutil.h"
#include "ui/main/frmmain.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <cstdio>

namespace {

bool shown = false;
bool restored = false;

void endWhenBoth()
{
    if (shown && restored)
        QCoreApplication::exit(0);
}

// As bench_startup_probe: the first paint starts a repaint of the whole
// window; a zero timer started then fires once it has been drawn.
class FirstPaint : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            QTimer::singleShot(0, [] {
                std::printf("shown %lld\n", monotonicNs());
                std::fflush(stdout);
                shown = true;
                endWhenBoth();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_seen = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Monitor monitor(
        MonitorSeams{nullptr, nullptr, nullptr, QStringLiteral(PROGRAM_FOLDER), {}, {}});
    FirstPaint firstPaint;
    monitor.window().installEventFilter(&firstPaint);
    QObject::connect(&monitor.trend(), &StationTrend::restored, &app, [](std::size_t ticks) {
        // Marked once the graph has drawn what it was given.
        QTimer::singleShot(0, [ticks] {
            std::printf("restored %lld %zu\n", monotonicNs(), ticks);
            std::fflush(stdout);
            restored = true;
            endWhenBoth();
        });
    });
    monitor.start();
    return app.exec();
}
