// SPDX-License-Identifier: GPL-3.0-or-later
// "qev --demo": the program runs the module simulator itself, polls it on
// port 1, and the simulator never outlives the program, however it ends.
// Watched from outside through /proc, as an operator's system would see it.
#include "app/demosimulator.h"
#include "app/monitor.h"
#include "core/apptexts.h"
#include "processes.h"
#include "ui/main/frmmain.h"
#include "ui/widgets/twostatebutton.h"
#include "windowfixture.h"

#include <QDeadlineTimer>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {
constexpr int Patience = 30000; // ms; a busy 2-core machine starts slowly

// Every link still in the folder.
QStringList linksUnder(const QString &folder)
{
    QStringList links;
    QDirIterator it(folder, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).isSymLink())
            links << path;
    }
    return links;
}
// The environment a demo runs in: its runtime folder and settings of its own.
QProcessEnvironment demoEnvironment(const QString &runtime, const QString &config)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("XDG_DATA_HOME"), config + QStringLiteral("/data"));
    env.remove(QStringLiteral("QEV_COMM1"));
    return env;
}

// The simulator a running demo started, once it has exec'd it (before that
// the child is a copy of the program); 0 when none came.
qint64 simulatorOf(qint64 pid)
{
    qint64 sim = 0;
    const auto found = [&] {
        sim = Processes::children(pid).value(0);
        return sim != 0 && Processes::arguments(sim).value(0).endsWith(u"/modsim");
    };
    QDeadlineTimer deadline(Patience);
    while (!found() && !deadline.hasExpired())
        QTest::qWait(20);
    return found() ? sim : 0;
}

// The lock file the serial port library keeps for the line at link, wherever
// it put it; empty when there is none.
QString lockFileOf(const QString &link)
{
    QString name = link;
    name.replace(u'/', u'_');
    for (const char *folder : {"/var/lock", "/run/lock", "/etc/locks", "/var/spool/locks",
                               "/var/spool/uucp", "/tmp", "/var/tmp"}) {
        const QString path = QString::fromLatin1(folder) + QStringLiteral("/LCK..") + name;
        if (QFileInfo::exists(path))
            return path;
    }
    return {};
}
} // namespace

class TestDemo : public QObject
{
    Q_OBJECT
private slots:
    void simulatorEndsWithTheProgram_data();
    void simulatorEndsWithTheProgram();
    void leftoversOfAKilledDemoGoAtTheNextStart();
    void noSimulatorNoStart();
    void noteGivesWayToLogging();
    void demoSwitchesEveryChannelAndPlottingOn();
};

void TestDemo::simulatorEndsWithTheProgram_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM: the program ends in order") << int(SIGTERM);
    QTest::newRow("SIGKILL: nothing of the program runs") << int(SIGKILL);
    QTest::newRow("SIGSEGV: a crash") << int(SIGSEGV);
}

void TestDemo::simulatorEndsWithTheProgram()
{
    QFETCH(int, signal);
    QTemporaryDir runtime; // where the demo keeps its link
    QTemporaryDir config;
    QVERIFY(runtime.isValid() && config.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), config.filePath(QStringLiteral("data")));
    env.remove(QStringLiteral("QEV_COMM1"));
    QProcess qev;
    qev.setProcessEnvironment(env);
    qev.setProcessChannelMode(QProcess::ForwardedChannels);
    qev.setWorkingDirectory(config.path()); // where a crash may leave a core file
    qev.start(QStringLiteral(QEV_PATH), {QStringLiteral("--demo")});
    QVERIFY(qev.waitForStarted(Patience));
    const qint64 pid = qev.processId();

    // The child is the simulator once it has exec'd it; before that it is a
    // copy of the program.
    qint64 sim = 0;
    QTRY_VERIFY_WITH_TIMEOUT((sim = Processes::children(pid).value(0)) != 0 &&
                                 Processes::arguments(sim).value(0).endsWith(u"/modsim"),
                             Patience);
    const QStringList args = Processes::arguments(sim);
    QVERIFY2(args.value(0).endsWith(QStringLiteral("/modsim")), qPrintable(args.join(u' ')));
    const QString link = args.value(args.indexOf(QStringLiteral("--link")) + 1);
    QVERIFY2(link.startsWith(runtime.path() + u'/'), qPrintable(link));
    // Port 1 is the simulator: the program holds its pty open.
    QTRY_VERIFY_WITH_TIMEOUT(Processes::holdsOpen(pid, link), Patience);

    QCOMPARE(::kill(static_cast<pid_t>(pid), signal), 0);
    QVERIFY(qev.waitForFinished(Patience));
    if (signal == SIGTERM) {
        QCOMPARE(qev.exitStatus(), QProcess::NormalExit);
        QCOMPARE(qev.exitCode(), 0);
    } else {
        QCOMPARE(qev.exitStatus(), QProcess::CrashExit);
    }
    QTRY_VERIFY_WITH_TIMEOUT(Processes::gone(sim), Patience);
    // The simulator took its link with it; an orderly end its folder too.
    QTRY_COMPARE_WITH_TIMEOUT(linksUnder(runtime.path()), QStringList(), Patience);
    if (signal == SIGTERM)
        QCOMPARE(QDir(runtime.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
    else // what the next demo in that folder would clear; this folder has none
        QFile::remove(lockFileOf(link));
}

void TestDemo::leftoversOfAKilledDemoGoAtTheNextStart()
{
    QTemporaryDir runtime;
    QTemporaryDir config;
    QVERIFY(runtime.isValid() && config.isValid());
    QProcess killed;
    killed.setProcessEnvironment(demoEnvironment(runtime.path(), config.path()));
    killed.setProcessChannelMode(QProcess::ForwardedChannels);
    killed.start(QStringLiteral(QEV_PATH), {QStringLiteral("--demo")});
    QVERIFY(killed.waitForStarted(Patience));
    const qint64 sim = simulatorOf(killed.processId());
    QVERIFY(sim != 0);
    const QStringList args = Processes::arguments(sim);
    const QString link = args.value(args.indexOf(QStringLiteral("--link")) + 1);
    QTRY_VERIFY_WITH_TIMEOUT(Processes::holdsOpen(killed.processId(), link), Patience);
    const QString folder = QFileInfo(link).path();
    const QString lock = lockFileOf(link);
    QVERIFY2(!lock.isEmpty(), qPrintable(link));

    QCOMPARE(::kill(static_cast<pid_t>(killed.processId()), SIGKILL), 0);
    QVERIFY(killed.waitForFinished(Patience));
    QTRY_VERIFY_WITH_TIMEOUT(Processes::gone(sim), Patience);
    // Nothing of the killed program tidied up.
    QVERIFY(QFileInfo(folder).isDir());
    QVERIFY(QFileInfo::exists(lock));

    QProcess next;
    next.setProcessEnvironment(demoEnvironment(runtime.path(), config.path()));
    next.setProcessChannelMode(QProcess::ForwardedChannels);
    next.start(QStringLiteral(QEV_PATH), {QStringLiteral("--demo")});
    QVERIFY(next.waitForStarted(Patience));
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(folder), Patience);
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(lock), Patience);
    // Its own folder stands, with the simulator's link in it.
    const qint64 nextSim = simulatorOf(next.processId());
    QVERIFY(nextSim != 0);
    const QStringList nextArgs = Processes::arguments(nextSim);
    const QString nextLink = nextArgs.value(nextArgs.indexOf(QStringLiteral("--link")) + 1);
    QTRY_VERIFY_WITH_TIMEOUT(Processes::holdsOpen(next.processId(), nextLink), Patience);
    next.terminate();
    QVERIFY(next.waitForFinished(Patience));
    QCOMPARE(next.exitCode(), 0);
}

void TestDemo::noSimulatorNoStart()
{
    // A program with no simulator beside it says so and opens no window.
    QTemporaryDir alone;
    QVERIFY(QFile::copy(QStringLiteral(QEV_PATH), alone.filePath(QStringLiteral("qev"))));
    QFile(alone.filePath(QStringLiteral("qev")))
        .setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), alone.path());
    QProcess qev;
    qev.setProcessEnvironment(env);
    qev.start(alone.filePath(QStringLiteral("qev")), {QStringLiteral("--demo")});
    QVERIFY(qev.waitForFinished(Patience));
    QCOMPARE(qev.exitCode(), 1);
    const QString err = QString::fromLocal8Bit(qev.readAllStandardError());
    QVERIFY2(err.startsWith(QStringLiteral("qev: cannot start the module simulator ") +
                            alone.filePath(QStringLiteral("modsim"))),
             qPrintable(err));
    QCOMPARE(err.count(u'\n'), 1);
}

void TestDemo::noteGivesWayToLogging()
{
    WindowFixture f{QString()};
    f.win.showNote(AppTexts::DemoNote);
    QCOMPARE(f.panel(1)->text(),
             QStringLiteral("Demo: simulated instruments, all switched on; the calibration "
                            "window takes the line: switch the channels off first"));
    // What logging writes replaces the note; after that it adds as ever.
    f.win.appendToFirstPanel(QStringLiteral("  /tmp/a.log"));
    QCOMPARE(f.panel(1)->text(), QStringLiteral("  /tmp/a.log"));
    f.win.appendToFirstPanel(QStringLiteral("  /tmp/b.log"));
    QCOMPARE(f.panel(1)->text(), QStringLiteral("  /tmp/a.log  /tmp/b.log"));
}

void TestDemo::demoSwitchesEveryChannelAndPlottingOn()
{
    WindowFixture f{QString()};
    const char *switches[] = {"cwbFlow", "cwbPh", "cwbTherm", "cwPlot"};
    // Every start leaves them off.
    for (const char *name : switches)
        QVERIFY2(!f.ctl<TwoStateButton>(name)->value(), name);
    QVERIFY(!f.monitor.timer(MonitorTimer::Plot).isActive());

    QSignalSpy channels(&f.win, &frmMain::channelSwitched);
    switchDemoOn(f.monitor);
    for (const char *name : switches)
        QVERIFY2(f.ctl<TwoStateButton>(name)->value(), name);
    // The polling heard of each channel, the plot timer runs, the status
    // bar says so.
    QCOMPARE(channels.size(), 3);
    for (const QList<QVariant> &c : channels)
        QVERIFY(c.at(1).toBool());
    QVERIFY(f.monitor.timer(MonitorTimer::Plot).isActive());
    QCOMPARE(f.panel(1)->text(), AppTexts::DemoNote);
    QVERIFY(AppTexts::DemoNote.contains(QStringLiteral("switched on")));
}

QTEST_MAIN(TestDemo)
#include "tst_demo.moc"
