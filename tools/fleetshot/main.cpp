// SPDX-License-Identifier: GPL-3.0-or-later
// Draws docs/fleet.png: the fleet window over a mosquitto of its own with a
// dozen played stations (one offline by its will, one with an alarm to
// acknowledge, one whose line was lost) and the detail of the one in alarm
// beside it.
//
//   fleetshot OUT.png

#include "mqttbroker.h"
#include "mqttpublisher.h"

#include "app/alarmpayloads.h"
#include "core/clock.h"
#include "fleet/fleetservice.h"
#include "publish/topics.h"
#include "ui/fleet/fleetdetail.h"
#include "ui/fleet/fleetwindow.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QPainter>
#include <QTableView>
#include <cmath>
#include <cstdio>

namespace {
// Keeps the event loop turning until done() holds or ms milliseconds have passed. It does not tell
// which of the two happened, so callers go on either way; a condition that is never true makes it
// a plain pause in which windows and sockets still work.
void waitFor(const std::function<bool()> &done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.png\n", argv[0]);
        return 2;
    }
    // Set before any window exists, so that numbers and dates in the picture do not follow the
    // locale of the machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    MqttBroker broker;
    MqttPublisher player;
    // The broker has to be up first: its port is what the player connects to.
    if (!broker.start() || !player.connect(broker.port())) {
        std::fprintf(stderr, "cannot start mosquitto\n");
        return 1;
    }
    SystemClock clock;
    FleetOptions options;
    options.host = QStringLiteral("127.0.0.1");
    options.port = broker.port();
    options.brokerText = broker.url();
    FleetService service(options, clock);
    // Declared after the service it shows, so it is destroyed before it.
    FleetWindow window(service);
    service.start();
    waitFor([&] { return service.connected(); }, 10000);

    const int stations = 12;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < stations; ++i) {
        // Numbered from one with two digits: i = 2 is tank03, the station whose detail is opened
        // below.
        const QString s = QStringLiteral("tank%1").arg(i + 1, 2, 10, QLatin1Char('0'));
        player.publish(Topics::statusTopic(s), i == 7 ? Topics::Offline : Topics::Online, true);
        player.publish(Topics::stationTopic(s, Topics::ModeLevel),
                       i % 3 ? "unattended" : "attended", true);
        player.publish(Topics::stationTopic(s, Topics::LineLevel),
                       i == 4 ? R"({"state":"lost"})" : R"({"state":"open"})", true);
        QList<AlarmStatus> set;
        // tank03 has had its pH alarm for 1800 s and nobody has acknowledged it; tank10 has had
        // its flow alarm for 6000 s, acknowledged. The others send an empty set.
        if (i == 2 || i == 9) {
            AlarmStatus a;
            a.tag = i == 2 ? QStringLiteral("ph_hh") : QStringLiteral("flow_l");
            a.state = i == 2 ? AlarmState::ActiveUnacknowledged : AlarmState::ActiveAcknowledged;
            a.since = now.addSecs(-600 * (i + 1));
            a.value = i == 2 ? 9.21 : 0.4;
            a.limit = i == 2 ? 9.0 : 1.0;
            a.priority = i == 2 ? AlarmPriority::High : AlarmPriority::Low;
            set.append(a);
        }
        player.publish(Topics::stationTopic(s, Topics::AlarmsLevel),
                       AlarmPayloads::activeSetJson(set), true);
        player.publish(Topics::stationTopic(s, QStringLiteral("calibration")),
                       QStringLiteral(R"({"due":"%1"})")
                           .arg(now.addDays(2 + i).toString(Qt::ISODate))
                           .toUtf8(),
                       true);
    }
    // A minute of cycles, a second apart.
    for (int second = 60; second >= 0; --second) {
        // Oldest first, 61 cycles for each station that misses none. They are stamped back from
        // now, not sent in real time.
        for (int i = 0; i < stations; ++i) {
            // tank08 is offline, so its last cycle is 30 s old.
            if (i == 7 && second < 30)
                continue;
            const QString s = QStringLiteral("tank%1").arg(i + 1, 2, 10, QLatin1Char('0'));
            CycleReadings c;
            c.at = now.addSecs(-second);
            // One swing takes about 57 s (2 * pi * 9), so the minute shows a whole one; 7 * i
            // shifts the stations against each other.
            const double wave = std::sin(double(second + 7 * i) / 9.0);
            // tank03 stays between 9.15 and 9.25, above its alarm limit of 9.0 throughout.
            c[Quantity::Ph] = (i == 2 ? 9.2 : 7.0 + 0.05 * i) + 0.05 * wave;
            c[Quantity::PhTemp] = 20.5 + 0.3 * wave + 0.1 * i;
            c[Quantity::Therm1] = 20.1 + 0.2 * wave;
            c[Quantity::Therm2] = 18.4;
            c[Quantity::Therm3] = 21.3 - 0.2 * wave;
            c[Quantity::FlowLpm] = (i == 9 ? 0.4 : 11.5) + 0.2 * wave;
            // The lost line of tank05 gives its last cycle at 21 s before now.
            if (i != 4 || second > 20)
                player.publish(Topics::stateTopic(s), Topics::stateJson(c), false, 0);
        }
    }
    player.waitAcknowledged();
    waitFor([&] { return service.stations().size() == stations; }, 10000);
    // The station count says nothing about how many cycles have come in, so the loop runs another
    // second.
    waitFor([] { return false; }, 1000);
    window.resize(1500, 420);
    window.show();
    FleetDetail *detail = window.openDetail(QStringLiteral("tank03"));
    detail->resize(760, 620);
    // Gives both windows time to lay out and paint before they are grabbed.
    waitFor([] { return false; }, 1500);
    const QImage left = window.grab().toImage();
    const QImage right = detail->grab().toImage();
    // One above the other with 8 white pixels between. The width is that of the fleet window
    // alone, so the detail must not be the wider one.
    QImage picture(left.width(), left.height() + right.height() + 8, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter p(&picture);
    p.drawImage(0, 0, left);
    p.drawImage(0, left.height() + 8, right);
    // Painting has to end before the image is saved.
    p.end();
    return picture.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
