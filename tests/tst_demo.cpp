// SPDX-License-Identifier: GPL-3.0-or-later
// "qev --demo": the program runs the module simulator itself, polls it on
// port 1, and the simulator never outlives the program, however it ends.
// Watched from outside through /proc, as an operator's system would see it.
#include "apptexts.h"
#include "processes.h"
#include "ui/frmmain.h"
#include "windowfixture.h"

#include <QDirIterator>
#include <QProcess>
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
} // namespace

class TestDemo : public QObject
{
    Q_OBJECT
private slots:
    void simulatorEndsWithTheProgram_data();
    void simulatorEndsWithTheProgram();
    void noSimulatorNoStart();
    void noteGivesWayToLogging();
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
    env.remove(QStringLiteral("QEV_COMM1"));
    QProcess qev;
    qev.setProcessEnvironment(env);
    qev.setProcessChannelMode(QProcess::ForwardedChannels);
    qev.setWorkingDirectory(config.path()); // where a crash may leave a core file
    qev.start(QStringLiteral(QEV_PATH), {QStringLiteral("--demo")});
    QVERIFY(qev.waitForStarted(Patience));
    const qint64 pid = qev.processId();

    qint64 sim = 0;
    QTRY_VERIFY_WITH_TIMEOUT((sim = Processes::children(pid).value(0)) != 0, Patience);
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
    QCOMPARE(f.panel(1)->text(), QStringLiteral("Demo: simulated instruments"));
    // What logging writes replaces the note; after that it adds as ever.
    f.win.appendToFirstPanel(QStringLiteral("  /tmp/a.log"));
    QCOMPARE(f.panel(1)->text(), QStringLiteral("  /tmp/a.log"));
    f.win.appendToFirstPanel(QStringLiteral("  /tmp/b.log"));
    QCOMPARE(f.panel(1)->text(), QStringLiteral("  /tmp/a.log  /tmp/b.log"));
}

QTEST_MAIN(TestDemo)
#include "tst_demo.moc"
