// SPDX-License-Identifier: GPL-3.0-or-later
// A logging process killed without warning keeps every row it completed.
#include "csvline.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

class TestLogKill : public QObject
{
    Q_OBJECT
private slots:
    void killedLoggerKeepsCompletedRows();
    void terminatedProgramEndsInOrder_data();
    void terminatedProgramEndsInOrder();
    void hangupIgnoredAtStartStaysIgnored();
};

void TestLogKill::killedLoggerKeepsCompletedRows()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("killed.log"));
    QProcess child;
    child.start(QStringLiteral(LOGCHILD_PATH), {path});
    QVERIFY(child.waitForStarted());

    int printed = 0;
    QByteArray out;
    while (printed < 5 && child.state() == QProcess::Running) {
        QVERIFY2(child.waitForReadyRead(15000), "no row within 15 s");
        out += child.readAllStandardOutput();
        printed = static_cast<int>(out.count("row\n"));
    }
    child.kill(); // SIGKILL: nothing of the program runs any more
    QVERIFY(child.waitForFinished(15000));
    out += child.readAllStandardOutput();
    printed = static_cast<int>(out.count("row\n"));
    QVERIFY2(!out.contains("message"), out.constData());
    QVERIFY(printed >= 5);

    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    // What follows the last line end is at most the row being written.
    QList<QByteArray> complete = lines.mid(0, lines.size() - 1);
    QCOMPARE(complete.size() >= 12, true);
    int rows = 0;
    for (qsizetype i = 0; i < complete.size(); ++i) {
        QByteArray line = complete[i];
        QVERIFY2(line.endsWith('\r'), qPrintable(QStringLiteral("line %1").arg(i + 1)));
        line.chop(1);
        const auto fields = parseCsvLine(QString::fromUtf8(line));
        QVERIFY2(fields, line.constData());
        if (i >= 12) {
            QCOMPARE(fields->size(), 9);
            QCOMPARE(fields->at(8), QStringLiteral("say \"12\", then 13"));
            ++rows;
        }
    }
    // Every tick that completed is in the file; the one in progress at the
    // kill may or may not be.
    QVERIFY2(rows >= printed && rows <= printed + 1,
             qPrintable(QStringLiteral("%1 rows, %2 ticks").arg(rows).arg(printed)));
}

namespace {
// Whether the process has a handler for the signal: the moment it does, a
// SIGTERM is its own to handle rather than the default end.
bool catches(qint64 pid, int signal)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    }
    return false;
}
} // namespace

namespace {
// The program itself, its port naming nothing, so that start-up leaves a
// message box open: a termination signal must end that box's loop and the
// program. shellFirst runs before it in a shell (a trap that ignores a signal
// is inherited, as nohup's is).
void startProgram(QProcess &program, const QTemporaryDir &dir, const QString &shellFirst = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QEV_COMM1"), dir.filePath(QStringLiteral("no-such-device")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    program.setProcessEnvironment(env);
    if (shellFirst.isEmpty())
        program.start(QStringLiteral(QEV_PATH), {});
    else
        program.start(QStringLiteral("/bin/sh"),
                      {QStringLiteral("-c"), shellFirst + QStringLiteral("; exec \"$0\""),
                       QStringLiteral(QEV_PATH)});
}
} // namespace

void TestLogKill::terminatedProgramEndsInOrder_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
    QTest::newRow("SIGINT") << SIGINT;
}

void TestLogKill::terminatedProgramEndsInOrder()
{
    QFETCH(int, signal);
    QTemporaryDir dir;
    QProcess program;
    startProgram(program, dir);
    QVERIFY(program.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(catches(program.processId(), signal), 20000);
    ::kill(static_cast<pid_t>(program.processId()), signal);
    QVERIFY2(program.waitForFinished(20000), "still running after the signal");
    // Ended by the program itself, in order, not by the signal's default.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

void TestLogKill::hangupIgnoredAtStartStaysIgnored()
{
    QTemporaryDir dir;
    QProcess program;
    startProgram(program, dir, QStringLiteral("trap '' HUP"));
    QVERIFY(program.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(catches(program.processId(), SIGTERM), 20000);
    QVERIFY(!catches(program.processId(), SIGHUP));
    ::kill(static_cast<pid_t>(program.processId()), SIGHUP);
    QVERIFY2(!program.waitForFinished(1000), "a hang-up ignored at start ended the program");
    program.terminate();
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestLogKill)
#include "tst_logkill.moc"
