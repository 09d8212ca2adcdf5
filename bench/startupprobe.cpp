// SPDX-License-Identifier: GPL-3.0-or-later
// The program started as main.cpp starts it (real port, real dialogs, real
// clock), with two marks on standard output for bench_startup, each a
// CLOCK_MONOTONIC time in nanoseconds: "shown T" once the main window's first
// paint is done, "tick T" once the first polling cycle has run. It ends there.
#include "app/monitor.h"
#include "benchutil.h"
#include "ui/main/frmmain.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <cstdio>

namespace {

void mark(const char *what)
{
    std::printf("%s %lld\n", what, monotonicNs());
    std::fflush(stdout);
}

// The window's first paint event starts a repaint of the whole window; a zero
// timer started then fires once that repaint has been drawn and flushed.
class FirstPaint : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            QTimer::singleShot(0, [] { mark("shown"); });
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
    QObject::connect(&monitor, &Monitor::exitRequested, &app, [] { QCoreApplication::exit(0); });
    FirstPaint firstPaint;
    monitor.window().installEventFilter(&firstPaint);
    auto *tmrRd = &monitor.timer(MonitorTimer::Read);
    if (!tmrRd)
        return 2;
    // Connected after the assembly's own handler, so it runs once the cycle has.
    QObject::connect(tmrRd, &QTimer::timeout, &app, [] {
        mark("tick");
        QCoreApplication::exit(0);
    });
    monitor.start();
    return app.exec();
}
