// SPDX-License-Identifier: GPL-3.0-or-later
// The module simulator without a line: its protocol and its commands,
// checked byte for byte.
#include "commands.h"
#include "modsim.h"

#include "measure/conversions.h"
#include "measure/measurementrecord.h"
#include "ui/main/frmmainlayout.h"

#include <QtTest>

#include <clocale>

using namespace std::chrono_literals;

namespace {

const ModsimClock::time_point T0 = ModsimClock::time_point() + 1h;

std::string bytesOf(const std::vector<TimedByte> &reply)
{
    std::string s;
    for (const TimedByte &b : reply)
        s += b.byte;
    return s;
}

// A simulator with every module fixed, so replies are known exactly.
struct FixedModsim
{
    Modsim sim{3ms, T0};
    FixedModsim()
    {
        sim.setValue('1', 22);
        sim.setValue('2', 19.5);
        sim.setValue('3', -4.25);
        sim.setValue('5', 10);
        sim.setValue('6', 2600);
        sim.setValue('c', 2612.5);
    }
};

class FakeSwitch : public PlugSwitch
{
public:
    bool plugged() const override { return m_plugged; }
    void unplug() override { m_plugged = false; }
    bool replug() override
    {
        m_plugged = replugWorks;
        return replugWorks;
    }
    bool replugAs(const std::string &path) override
    {
        replugPath = path;
        return replug();
    }
    bool replugWorks = true;
    std::string replugPath;

private:
    bool m_plugged = true;
};

} // namespace

class TestModsim : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void repliesPerAddressAndSpeed_data();
    void repliesPerAddressAndSpeed();
    void replyIsPacedAtTheLineSpeed_data();
    void replyIsPacedAtTheLineSpeed();
    void faultBytes_data();
    void faultBytes();
    void lateReplyComesAfterTheReplyWait();
    void babbleRunsUntilItsModuleIsFixed();
    void framing_data();
    void framing();
    void repliesDoNotOverlap();
    void lostLineForgetsHalfACommand();
    void formatsValues_data();
    void formatsValues();
    void driftStaysInRange();
    void stuckRepeatsTheLastValue_data();
    void stuckRepeatsTheLastValue();
    void defaultsStayOnTheWindowsScales();
    void commands_data();
    void commands();
    void plugCommands();
    void splitsStandardInput();
};
// The simulator also runs inside test processes, which take the operator's
// locale: its replies and commands keep the period under a decimal comma.
void TestModsim::initTestCase()
{
    QVERIFY2(std::setlocale(LC_ALL, "de_DE.UTF-8"),
             "the locale de_DE.UTF-8 is missing (scripts/test.sh generates it)");
}

void TestModsim::repliesPerAddressAndSpeed_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<int>("baud");
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("1 at 19200") << QByteArray("$1RD\r") << 19200 << QByteArray("*+00022.00\r");
    QTest::newRow("2 at 19200") << QByteArray("$2RD\r") << 19200 << QByteArray("*+00019.50\r");
    QTest::newRow("3 negative") << QByteArray("$3RD\r") << 19200 << QByteArray("*-00004.25\r");
    QTest::newRow("5 at 19200") << QByteArray("$5RD\r") << 19200 << QByteArray("*+00010.00\r");
    QTest::newRow("6 at 19200") << QByteArray("$6RD\r") << 19200 << QByteArray("*+02600.00\r");
    QTest::newRow("calibration on 1 at 9600")
        << QByteArray("$1RD\r") << 9600 << QByteArray("*+02612.50\r");
    QTest::newRow("2 deaf at 9600") << QByteArray("$2RD\r") << 9600 << QByteArray();
    QTest::newRow("6 deaf at 9600") << QByteArray("$6RD\r") << 9600 << QByteArray();
    QTest::newRow("1 deaf at 38400") << QByteArray("$1RD\r") << 38400 << QByteArray();
    QTest::newRow("no module on 4") << QByteArray("$4RD\r") << 19200 << QByteArray();
    QTest::newRow("no module on 0") << QByteArray("$0RD\r") << 19200 << QByteArray();
}

void TestModsim::repliesPerAddressAndSpeed()
{
    QFETCH(QByteArray, command);
    QFETCH(int, baud);
    QFETCH(QByteArray, reply);
    FixedModsim f;
    QCOMPARE(QByteArray::fromStdString(bytesOf(f.sim.hear(command.toStdString(), baud, T0))),
             reply);
}

void TestModsim::replyIsPacedAtTheLineSpeed_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("turnaroundMs");
    QTest::addColumn<int>("byteUs");
    QTest::newRow("19200") << QByteArray("$5RD\r") << 19200 << 3 << 520;
    QTest::newRow("9600") << QByteArray("$1RD\r") << 9600 << 3 << 1041;
    QTest::newRow("no turnaround") << QByteArray("$6RD\r") << 19200 << 0 << 520;
}

void TestModsim::replyIsPacedAtTheLineSpeed()
{
    QFETCH(QByteArray, command);
    QFETCH(int, baud);
    QFETCH(int, turnaroundMs);
    QFETCH(int, byteUs);
    Modsim sim(std::chrono::milliseconds(turnaroundMs), T0);
    const auto reply = sim.hear(command.toStdString(), baud, T0);
    QCOMPARE(reply.size(), size_t(11));
    for (size_t i = 0; i < reply.size(); ++i) {
        const auto expected = T0 + std::chrono::milliseconds(turnaroundMs) +
                              std::chrono::microseconds(byteUs) * int(i + 1);
        QCOMPARE(reply[i].due.time_since_epoch().count(), expected.time_since_epoch().count());
    }
}

void TestModsim::faultBytes_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("none") << "none" << QByteArray("*+00010.00\r");
    QTest::newRow("silent") << "silent" << QByteArray();
    QTest::newRow("question") << "question" << QByteArray("?5\r");
    QTest::newRow("short") << "short" << QByteArray("*+\r");
    QTest::newRow("nonumber") << "nonumber" << QByteArray("*+00A7x.1Z\r");
    QTest::newRow("late") << "late" << QByteArray("*+00010.00\r");
    QTest::newRow("stray") << "stray" << QByteArray("#x~*+00010.00\r");
    QTest::newRow("lf") << "lf" << QByteArray("*+00010.00\r\n");
    QTest::newRow("babble") << "babble" << QByteArray();
}

void TestModsim::faultBytes()
{
    QFETCH(QString, mode);
    QFETCH(QByteArray, reply);
    FixedModsim f;
    FakeSwitch device;
    QCOMPARE(runCommand("fault 5 " + mode.toStdString(), f.sim, device), std::string("ok"));
    QCOMPARE(QByteArray::fromStdString(bytesOf(f.sim.hear("$5RD\r", 19200, T0))), reply);
    // The fault stays with its module.
    QCOMPARE(QByteArray::fromStdString(bytesOf(f.sim.hear("$6RD\r", 19200, T0 + 1s))),
             QByteArray("*+02600.00\r"));
}

void TestModsim::lateReplyComesAfterTheReplyWait()
{
    FixedModsim f;
    f.sim.setFault('5', Fault::Late);
    const auto reply = f.sim.hear("$5RD\r", 19200, T0);
    QVERIFY(!reply.empty());
    QCOMPARE(reply.front().due.time_since_epoch().count(),
             (T0 + Modsim::LateReply + 520us).time_since_epoch().count());
}

void TestModsim::babbleRunsUntilItsModuleIsFixed()
{
    FixedModsim f;
    QVERIFY(!f.sim.nextBabble());
    QVERIFY(f.sim.babble(19200, T0).empty());
    f.sim.setFault('3', Fault::Babble);
    QVERIFY(!f.sim.nextBabble()); // the fault shows once the module is read
    QVERIFY(f.sim.hear("$3RD\r", 19200, T0).empty());
    QCOMPARE(f.sim.nextBabble().value().time_since_epoch().count(), T0.time_since_epoch().count());
    // One byte now and one per byte time after.
    QCOMPARE(f.sim.babble(19200, T0 + 520us * 10).size(), size_t(11));
    QCOMPARE(f.sim.babble(19200, T0 + 520us * 10).size(), size_t(0));
    QCOMPARE(f.sim.babble(19200, T0 + 520us * 12).size(), size_t(2));
    // Other modules still answer, and fixing another module changes nothing.
    QCOMPARE(bytesOf(f.sim.hear("$2RD\r", 19200, T0)), std::string("*+00019.50\r"));
    f.sim.setFault('2', Fault::None);
    QVERIFY(f.sim.nextBabble());
    f.sim.setFault('3', Fault::None);
    QVERIFY(!f.sim.nextBabble());
    QVERIFY(f.sim.babble(19200, T0 + 1s).empty());
}

void TestModsim::framing_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("noise before the dollar")
        << QByteArray("xx\r$5RD\r") << QByteArray("*+00010.00\r");
    QTest::newRow("restarted by a dollar") << QByteArray("$6R$5RD\r") << QByteArray("*+00010.00\r");
    QTest::newRow("parity bit set") << QByteArray("$5RD\x8D") << QByteArray("*+00010.00\r");
    QTest::newRow("line feed ends nothing") << QByteArray("$5RD\n") << QByteArray();
    QTest::newRow("lower case") << QByteArray("$5rd\r") << QByteArray();
    QTest::newRow("too long") << QByteArray("$55RD\r") << QByteArray();
    QTest::newRow("overlong then a command")
        << QByteArray("$5xxxxxxxxxxxxxxxxxxxxxxxxxRD\r$6RD\r") << QByteArray("*+02600.00\r");
}

void TestModsim::framing()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, reply);
    FixedModsim f;
    QCOMPARE(QByteArray::fromStdString(bytesOf(f.sim.hear(bytes.toStdString(), 19200, T0))), reply);
}

void TestModsim::repliesDoNotOverlap()
{
    FixedModsim f;
    const auto first = f.sim.hear("$5R", 19200, T0);
    QVERIFY(first.empty());
    const auto both = f.sim.hear("D\r$6RD\r", 19200, T0);
    QCOMPARE(bytesOf(both), std::string("*+00010.00\r*+02600.00\r"));
    for (size_t i = 1; i < both.size(); ++i)
        QCOMPARE((both[i].due - both[i - 1].due).count(), std::chrono::nanoseconds(520us).count());
    // A command answered while a late reply waits queues behind it.
    f.sim.setFault('5', Fault::Late);
    const auto late = f.sim.hear("$5RD\r", 19200, T0 + 1s);
    const auto next = f.sim.hear("$6RD\r", 19200, T0 + 1s);
    QVERIFY(next.front().due > late.back().due);
}

void TestModsim::lostLineForgetsHalfACommand()
{
    FixedModsim f;
    QVERIFY(f.sim.hear("$5R", 19200, T0).empty());
    f.sim.lineLost();
    QVERIFY(f.sim.hear("D\r", 19200, T0).empty());
    f.sim.setFault('3', Fault::Babble);
    f.sim.hear("$3RD\r", 19200, T0);
    f.sim.lineLost();
    QVERIFY(!f.sim.nextBabble());
}

void TestModsim::formatsValues_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("two decimals") << 72.1 << "+00072.10";
    QTest::newRow("zero") << 0.0 << "+00000.00";
    QTest::newRow("negative") << -3.456 << "-00003.46";
    QTest::newRow("one decimal") << 123456.78 << "+123456.8";
    QTest::newRow("no decimals") << 12345678.0 << "+12345678";
    QTest::newRow("too large") << 1e9 << "+99999999";
}

void TestModsim::formatsValues()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(formatValue(value)), text);
}

void TestModsim::driftStaysInRange()
{
    Modsim sim(3ms, T0);
    FakeSwitch device;
    QCOMPARE(runCommand("value 1 99", sim, device), std::string("ok"));
    QCOMPARE(runCommand("drift 1", sim, device), std::string("ok"));
    for (int i = 0; i < 50; ++i) {
        const std::string reply =
            bytesOf(sim.hear("$1RD\r", 19200, T0 + std::chrono::seconds(i * 37)));
        QCOMPARE(reply.size(), size_t(11));
        const double v = QByteArray::fromStdString(reply.substr(1, 9)).toDouble();
        QVERIFY2(v >= 9 && v <= 14, reply.c_str());
    }
}

void TestModsim::stuckRepeatsTheLastValue_data()
{
    QTest::addColumn<QString>("end");
    QTest::newRow("clear") << "clear 1";
    QTest::newRow("fault none") << "fault 1 none";
    QTest::newRow("drift") << "drift 1";
}

void TestModsim::stuckRepeatsTheLastValue()
{
    // Stuck, a drifting module gives the value it last gave while time
    // passes, and drifts again once it is ended.
    QFETCH(QString, end);
    Modsim sim(3ms, T0);
    FakeSwitch device;
    const auto read = [&sim](int second) {
        return bytesOf(sim.hear("$1RD\r", 19200, T0 + std::chrono::seconds(second)));
    };
    read(0);
    const std::string last = read(30);
    QCOMPARE(runCommand("stuck 1", sim, device), std::string("ok"));
    for (int second = 60; second < 600; second += 60)
        QCOMPARE(read(second), last);
    QCOMPARE(runCommand(end.toStdString(), sim, device), std::string("ok"));
    QVERIFY(read(660) != last);
    QVERIFY(read(720) != read(780));
}

void TestModsim::defaultsStayOnTheWindowsScales()
{
    // Ten minutes of the simulator's own values, read once a second and
    // taken as the polling takes them, against the scales the main window
    // starts with.
    constexpr double TrendTemperatureTop = 15; // the trend's Y axis at start: 0 to 15
    Modsim sim(3ms, T0);
    MeasurementRecord rec;
    const auto read = [&sim](char address, int second) {
        const std::string command = std::string("$") + address + "RD\r";
        const std::string reply =
            bytesOf(sim.hear(command, 19200, T0 + std::chrono::seconds(second)));
        return QByteArray::fromStdString(reply.substr(1, 9)).toDouble();
    };
    const auto bar = [](Bar b) {
        for (const FrmMainLayout::SlideSpec &s : FrmMainLayout::Bars)
            if (s.bar == b)
                return s;
        return FrmMainLayout::SlideSpec{};
    };
    double lowestFlow = 1e9, highestFlow = 0;
    for (int second = 0; second < 600; ++second) {
        CalcFlow(rec, read('5', second));
        QVERIFY2(rec.LitersPerMin > bar(Bar::Flow).minimum &&
                     rec.LitersPerMin <= bar(Bar::Flow).maximum,
                 qPrintable(QString::number(rec.LitersPerMin)));
        lowestFlow = std::min(lowestFlow, rec.LitersPerMin);
        highestFlow = std::max(highestFlow, rec.LitersPerMin);
        if (second < 120)
            QVERIFY2(
                rec.TotalLiters <= bar(Bar::Liters).maximum,
                qPrintable(QStringLiteral("%1 L after %2 s").arg(rec.TotalLiters).arg(second)));
        for (const auto &[address, b] : {std::pair{'1', Bar::Therm1}, std::pair{'2', Bar::Therm2},
                                         std::pair{'3', Bar::Therm3}}) {
            const double t = read(address, second);
            QVERIFY2(t > 0 && t < TrendTemperatureTop, qPrintable(QString::number(t)));
            QVERIFY2(t > bar(b).minimum && t < bar(b).maximum, qPrintable(QString::number(t)));
        }
    }
    // It moves: a tenth of the bar at the least.
    QVERIFY(highestFlow - lowestFlow > bar(Bar::Flow).maximum / 10);
    // The total fills its bar, in minutes, not seconds.
    QVERIFY(rec.TotalLiters > bar(Bar::Liters).maximum);
}

void TestModsim::commands_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QByteArray>("reply"); // to "$5RD\r" afterwards
    QTest::newRow("value") << "value 5 42"
                           << "ok" << QByteArray("*+00042.00\r");
    QTest::newRow("value with spaces") << "  value   5  -7.5 "
                                       << "ok" << QByteArray("*-00007.50\r");
    QTest::newRow("value with decimals") << "value 5 1000.5"
                                         << "ok" << QByteArray("*+01000.50\r");
    QTest::newRow("value with a plus") << "value 5 +2.25"
                                       << "ok" << QByteArray("*+00002.25\r");
    QTest::newRow("value with a comma")
        << "value 5 2,5"
        << "error: not a number '2,5'" << QByteArray("*+00010.00\r");
    QTest::newRow("two signs") << "value 5 +-2"
                               << "error: not a number '+-2'" << QByteArray("*+00010.00\r");
    QTest::newRow("value exponent") << "value 5 1e3"
                                    << "ok" << QByteArray("*+01000.00\r");
    QTest::newRow("value of another module") << "value c 1"
                                             << "ok" << QByteArray("*+00010.00\r");
    QTest::newRow("fault") << "fault 5 short"
                           << "ok" << QByteArray("*+\r");
    QTest::newRow("unknown address") << "value 4 1"
                                     << "error: unknown address '4'" << QByteArray("*+00010.00\r");
    QTest::newRow("long address") << "value 55 1"
                                  << "error: unknown address '55'" << QByteArray("*+00010.00\r");
    QTest::newRow("no address") << "drift"
                                << "error: unknown address ''" << QByteArray("*+00010.00\r");
    QTest::newRow("no number") << "value 5"
                               << "error: not a number ''" << QByteArray("*+00010.00\r");
    QTest::newRow("not a number") << "value 5 4x"
                                  << "error: not a number '4x'" << QByteArray("*+00010.00\r");
    QTest::newRow("infinite") << "value 5 inf"
                              << "error: not a number 'inf'" << QByteArray("*+00010.00\r");
    QTest::newRow("unknown fault") << "fault 5 wobble"
                                   << "error: unknown fault 'wobble'" << QByteArray("*+00010.00\r");
    QTest::newRow("no fault") << "fault 5"
                              << "error: unknown fault ''" << QByteArray("*+00010.00\r");
    QTest::newRow("unknown command")
        << "jump 5"
        << "error: unknown command 'jump'" << QByteArray("*+00010.00\r");
    QTest::newRow("verb is case sensitive")
        << "VALUE 5 1"
        << "error: unknown command 'VALUE'" << QByteArray("*+00010.00\r");
}

void TestModsim::commands()
{
    QFETCH(QString, line);
    QFETCH(QString, answer);
    QFETCH(QByteArray, reply);
    FixedModsim f;
    FakeSwitch device;
    QCOMPARE(QString::fromStdString(runCommand(line.toStdString(), f.sim, device)), answer);
    QCOMPARE(QByteArray::fromStdString(bytesOf(f.sim.hear("$5RD\r", 19200, T0))), reply);
    QVERIFY(device.plugged());
}

void TestModsim::plugCommands()
{
    Modsim sim(3ms, T0);
    FakeSwitch device;
    QCOMPARE(runCommand("replug", sim, device), std::string("error: already plugged"));
    QCOMPARE(runCommand("unplug", sim, device), std::string("ok"));
    QVERIFY(!device.plugged());
    QCOMPARE(runCommand("unplug", sim, device), std::string("error: not plugged"));
    device.replugWorks = false;
    QCOMPARE(runCommand("replug", sim, device), std::string("error: could not create the pty"));
    device.replugWorks = true;
    QCOMPARE(runCommand("replug", sim, device), std::string("ok"));
    QVERIFY(device.plugged());

    QCOMPARE(runCommand("replug-as /tmp/x", sim, device), std::string("error: already plugged"));
    QCOMPARE(runCommand("unplug", sim, device), std::string("ok"));
    QCOMPARE(runCommand("replug-as", sim, device), std::string("error: replug-as needs a PATH"));
    QVERIFY(!device.plugged());
    QCOMPARE(runCommand("replug-as /tmp/qev-other", sim, device), std::string("ok"));
    QCOMPARE(device.replugPath, std::string("/tmp/qev-other"));
    QVERIFY(device.plugged());
}

void TestModsim::splitsStandardInput()
{
    LineSplitter lines;
    lines.append("value 5 1\r\n\n \t\r\nfault 5 ");
    QCOMPARE(lines.next().value_or("-"), std::string("value 5 1"));
    QVERIFY(!lines.next());
    lines.append("late\nunplug");
    QCOMPARE(lines.next().value_or("-"), std::string("fault 5 late"));
    QVERIFY(!lines.next());
    lines.append("\n");
    QCOMPARE(lines.next().value_or("-"), std::string("unplug"));
}

QTEST_GUILESS_MAIN(TestModsim)
#include "tst_modsim.moc"
