// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the real program against the module simulator with every channel (and
// plotting) on for a while, then saves a picture:
//   windowshot OUT.png [SECONDS] [SCENE]
// SCENE: "main" (default; the first cursor shown), "readouts" (the widest
// texts each read-out must show), "logger" (the set-up window beside the main
// window's status bar while logging), "calibration" (the calibration window
// beside the main window after two buffer points were taken), "unattended"
// (watching unattended with the pH module silent: its values grey, the module
// named in the status bar, the Line window beside), "alarms" (the alarm list
// beside the main window, with limits crossed, one acknowledged and one
// shelved), "notes" (two operators' notes on the trend, one corrected, the
// mouse resting on the other), "notifications" (Station > Notifications...
// beside the main window, with an example's servers and recipients).
#include "alarms/alarmengine.h"
#include "calibration/calibrationsession.h"
#include "measure/monitormodel.h"
#include "modsimprocess.h"
#include "notes/note.h"
#include "notify/notifyconfig.h"
#include "settings/settings.h"
#include "ui/alarms/alarmlistwindow.h"
#include "ui/calibration/frmcalkolmira.h"
#include "ui/line/linewindow.h"
#include "ui/logging/frmlogkolmira.h"
#include "ui/main/frmmain.h"
#include "ui/main/graph.h"
#include "ui/notify/notifywindow.h"
#include "ui/widgets/selector.h"
#include "ui/widgets/twostatebutton.h"
#include "windowfixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>

namespace {

// The calibration scene reads faster than once a second, so that each buffer
// point has its ten settled reads (and one in flight) in a few seconds.
constexpr int CalShotReadMs = 200;
constexpr int CalShotSettleMs = 12 * (CalShotReadMs + 100);

// Pictures side by side on the window background, tops aligned.
QImage besideEachOther(const QList<QPixmap> &pictures)
{
    int width = 0, height = 0;
    for (const QPixmap &p : pictures) {
        width += p.width() + 12;
        height = std::max(height, p.height());
    }
    QImage out(width, height, QImage::Format_RGB32);
    out.fill(QApplication::palette().color(QPalette::Window));
    QPainter painter(&out);
    int x = 0;
    for (const QPixmap &p : pictures) {
        painter.drawPixmap(x, 0, p);
        x += p.width() + 12;
    }
    return out;
}

void showWidestReadouts(MonitorModel &model)
{
    const struct
    {
        Readout readout;
        const char *text;
    } widest[] = {{Readout::Hz, "1999.99"},       {Readout::LitersPerMin, "17.4"},
                  {Readout::Liters, "123456.78"}, {Readout::mV, "-1234.5678"},
                  {Readout::pH, "2.5777"},        {Readout::Temp, "90000"},
                  {Readout::Therm1, "1E-05"},     {Readout::Therm2, "-1234.5678"},
                  {Readout::Therm3, "123456.78"}};
    for (const auto &w : widest)
        model.setReadout(w.readout, QString::fromLatin1(w.text));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString out = QString::fromLocal8Bit(argv[1]);
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 5;
    const QString scene = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("main");

    ModsimProcess sim(1);
    if (!sim.start())
        return 1;
    QTemporaryDir logFolder;
    // Boxes are answered from a script: the file dialog names a log file.
    WindowFixture program{QString(), WindowFixture::StartLater, WindowFixture::RealPort};
    program.dialogs.fileAnswers = {logFolder.filePath(QStringLiteral("tank.log"))};
    if (scene == QStringLiteral("unattended"))
        program.monitor.setUnattendedForRun();
    if (scene == QStringLiteral("alarms")) {
        // Steady values, so the limits below are crossed as the picture says.
        if (!sim.setKnownValues())
            return 1;
        using namespace std::chrono_literals;
        AlarmDefinitions defs;
        defs.limits = {
            {Quantity::Therm1, AlarmLimit::H, 24, 0.5, 0s, 0s, AlarmPriority::High, false},
            {Quantity::Therm2, AlarmLimit::HH, 30, 1, 0s, 0s, AlarmPriority::High, false},
            {Quantity::Therm2, AlarmLimit::H, 17.5, 0.5, 0s, 0s, AlarmPriority::Low, false},
            {Quantity::Therm3, AlarmLimit::L, 22, 0.5, 0s, 0s, AlarmPriority::Medium, true},
        };
        program.monitor.setAlarmDefinitionsForRun(defs);
        program.monitor.setBell([] {});
    }
    if (scene == QStringLiteral("notifications")) {
        NotifySettings example;
        example.smtpServer = QStringLiteral("smtp://smtp.example.org:587");
        example.smtpUser = QStringLiteral("tank4@example.org");
        example.smtpPasswordFile = QStringLiteral("/home/operator/.config/qev/smtp-password");
        example.from = QStringLiteral("tank4@example.org");
        example.pushForm = QStringLiteral("text");
        example.heartbeatUrl = QStringLiteral("https://checks.example.org/ping/tank4");
        Recipient day{.name = QStringLiteral("day shift"),
                      .email = QStringLiteral("lab@example.org"),
                      .pushUrl = QStringLiteral("https://push.example.org/tank4")};
        day.returns = true;
        day.reports = true;
        Recipient manager{.name = QStringLiteral("manager"),
                          .email = QStringLiteral("manager@example.org")};
        manager.priorities = {NotifyPriority::High};
        manager.level = 1;
        example.recipients = {day, manager};
        Settings store;
        example.save(store);
        if (const std::optional<QString> why = store.save())
            qWarning("windowshot: %s", qPrintable(*why));
    }
    program.monitor.start();
    frmMain &window = program.win;
    for (const char *name : {"cwbFlow", "cwbPh", "cwbTherm", "cwPlot"})
        control<TwoStateButton>(window, name)->setValue(true);

    QImage picture;
    QTimer::singleShot(seconds * 1000, &app, [&] {
        if (scene == QStringLiteral("readouts")) {
            control<TwoStateButton>(window, "cwbFlow")->setValue(false);
            control<TwoStateButton>(window, "cwbPh")->setValue(false);
            control<TwoStateButton>(window, "cwbTherm")->setValue(false);
            showWidestReadouts(program.monitor.model());
        } else if (scene == QStringLiteral("logger")) {
            control<QAction>(window, "mnuLogSetup")->trigger();
            auto *setup = topLevel<FrmLogKolmira>();
            control<QRadioButton>(*setup, "optDatafile_1")->click();
            control<QRadioButton>(*setup, "optAppend_1")->click();
            control<QComboBox>(*setup, "cmbInterval")->setCurrentIndex(6);
            control<QPushButton>(*setup, "cmdSelect")->click();
            const QPixmap before = setup->grab();
            control<QPushButton>(*setup, "cmdExit")->click();
            QTimer::singleShot(1500, &app, [&, before] {
                picture = besideEachOther({before, window.grab()});
            });
        } else if (scene == QStringLiteral("calibration")) {
            // Two buffer points taken: the probe in pH 7.00, then in 4.01.
            control<QAction>(window, "mnuPhCal")->trigger();
            auto *cal = topLevel<frmCalKolmira>();
            program.monitor.calibration().timer().setInterval(CalShotReadMs);
            sim.command(QStringLiteral("value c 2612.4"));
            control<TwoStateButton>(*cal, "CWcal_enable")->setValue(true);
            QTimer::singleShot(CalShotSettleMs, &app, [&, cal] {
                control<QPushButton>(*cal, "cmdTake1")->click();
                sim.command(QStringLiteral("value c 1841.7"));
                QTimer::singleShot(CalShotSettleMs, &app, [&, cal] {
                    control<QPushButton>(*cal, "cmdTake2")->click();
                    // A picture without both points would show nothing.
                    const BufferCalibration &points = program.monitor.calibration().buffers();
                    if (!points.point(0) || !points.point(1)) {
                        qCritical("windowshot: the buffer points were not taken");
                        QCoreApplication::exit(1);
                        return;
                    }
                    picture = besideEachOther({cal->grab(), window.grab()});
                });
            });
        } else if (scene == QStringLiteral("unattended")) {
            sim.command(QStringLiteral("fault 6 silent"));
            // Three cycles on, the pH values are stale; the Line window has
            // counted the silence.
            QTimer::singleShot(3500, &app, [&] {
                control<QAction>(window, "mnuLine")->trigger();
                auto *line = topLevel<LineWindow>();
                line->redraw();
                picture = besideEachOther({window.grab(), line->grab()});
            });
        } else if (scene == QStringLiteral("alarms")) {
            AlarmEngine &alarms = program.monitor.alarms();
            alarms.acknowledge(QStringLiteral("therm3_l"), QStringLiteral("operator"));
            alarms.shelve(QStringLiteral("therm2_h"), std::chrono::minutes(30),
                          QStringLiteral("probe being cleaned"), QStringLiteral("operator"));
            program.monitor.showAlarmList();
            QTimer::singleShot(1500, &app, [&] {
                AlarmListWindow *list = program.monitor.alarmList();
                list->resize(list->table()->horizontalHeader()->length() + 60, window.height() / 2);
                picture = besideEachOther({list->grab(), window.grab()});
            });
        } else if (scene == QStringLiteral("notes")) {
            StationNotes &notes = program.monitor.notes();
            const QDateTime now = QDateTime::currentDateTimeUtc();
            const QString who = QStringLiteral("operator");
            const Note fed = newNote(now.addSecs(-seconds / 3), now, NoteKind::Feeding,
                                     QStringLiteral("20 g flakes"), who);
            notes.write(fed);
            notes.write(newNote(fed.at, now, NoteKind::Feeding, QStringLiteral("30 g flakes"), who,
                                fed.id));
            const Note water = newNote(now.addSecs(-seconds / 8), now, NoteKind::WaterChange,
                                       QStringLiteral("40 l changed, conditioner added"), who);
            notes.write(water);
            QTimer::singleShot(1500, &app, [&, water] {
                Graph &graph = window.trendGraph();
                graph.redrawNow();
                const QPoint on =
                    graph.pixelAt(Graph::toAxisTime(water.at), graph.yRange().center()).toPoint();
                QImage shot = window.grab().toImage();
                // The tip as the mouse resting there shows it, drawn to the
                // line's left, where the window has room for it.
                const QPoint at = graph.mapTo(&window, on) + QPoint(0, 16);
                QToolTip::showText(window.mapToGlobal(at), graph.noteTextAt(on), &window);
                for (QWidget *w : QApplication::topLevelWidgets()) {
                    if (w->inherits("QTipLabel") && w->isVisible()) {
                        const QPixmap tip = w->grab();
                        QPainter painter(&shot);
                        painter.drawPixmap(at - QPoint(tip.width() + 8, 0), tip);
                    }
                }
                picture = shot;
            });
        } else if (scene == QStringLiteral("notifications")) {
            control<QAction>(window, "mnuNotifications")->trigger();
            QTimer::singleShot(1500, &app, [&] {
                auto *notify = topLevel<NotifyWindow>();
                picture = besideEachOther({notify->grab(), window.grab()});
            });
        } else {
            control<Selector>(window, "GraphMode")->setValue(2);
        }
        const int drawAfterMs = scene == QStringLiteral("calibration")  ? 2 * CalShotSettleMs + 300
                                : scene == QStringLiteral("unattended") ? 4500
                                : scene == QStringLiteral("notes")      ? 3000
                                                                        : 2800;
        QTimer::singleShot(drawAfterMs, &app, [&] {
            if (picture.isNull())
                picture = window.grab().toImage();
            picture.save(out);
            QCoreApplication::exit(0);
        });
    });
    return app.exec();
}
