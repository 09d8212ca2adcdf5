// SPDX-License-Identifier: GPL-3.0-or-later
// A program killed without warning: started again, its graph shows what the
// killed one showed, up to the last batch it wrote, then a gap.
#include "graphwindowtest.h"
#include "trendchild.h"
#include "trendfiles.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

// Runs the writer as a separate process, since only a process can be killed outright. The child
// reports on its standard output how many ticks it has written and which it last showed; the test
// kills it once 40 are written. A window in this process then starts over the same data folder,
// and its three traces are compared with values worked out afresh from the tick numbers. The two
// data rows run this with real values and with gaps.
class TestTrendKill : public QObject
{
    Q_OBJECT
private slots:
    void killedProgramsTrendComesBack_data();
    void killedProgramsTrendComesBack();
};

void TestTrendKill::killedProgramsTrendComesBack_data()
{
    QTest::addColumn<bool>("unattended");
    QTest::newRow("points") << false;
    QTest::newRow("gaps") << true;
}

void TestTrendKill::killedProgramsTrendComesBack()
{
    QFETCH(bool, unattended);
    // Declared before the child and the window, so it is destroyed after both and the folder
    // outlasts its users.
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    child.setProcessEnvironment(env);
    child.start(QStringLiteral(TRENDCHILD_PATH),
                {unattended ? QStringLiteral("unattended") : QStringLiteral("attended"),
                 dir.filePath(QStringLiteral("alarms"))});
    QVERIFY(child.waitForStarted());

    // Killed at some moment after a few batches, likely in the middle of
    // gathering or writing one.
    QByteArray out;
    // A count of ticks, while shown is the index of the last one, -1 before the first.
    quint64 written = 0;
    int shown = -1;
    const auto take = [&] {
        out += child.readAllStandardOutput();
        // Only whole lines are parsed. From "written 40\nsho" the first 11 bytes are taken and
        // "sho" waits for the next read; with no newline, end is -1 and nothing is taken or
        // removed.
        const qsizetype end = out.lastIndexOf('\n');
        for (const QByteArray &line : out.left(end + 1).split('\n')) {
            if (line.startsWith("written "))
                written = line.mid(8).toULongLong();
            else if (line.startsWith("shown "))
                shown = line.mid(6).toInt();
            else
                QVERIFY2(line.isEmpty(), line.constData());
        }
        out.remove(0, end + 1);
    };
    while (written < 40 && child.state() == QProcess::Running) {
        QVERIFY2(child.waitForReadyRead(30000), "nothing written within 30 s");
        take();
    }
    child.kill();
    QVERIFY(child.waitForFinished(15000));
    // Lines sent between the last read and the kill still count: without them shown would be too
    // low for the upper bound below.
    take();
    QVERIFY(written >= 40);

    WindowFixture f(QString(), WindowFixture::StartLater);
    const QDateTime back = TrendChildStart.addSecs(shown + 3600);
    f.clock.current = back;
    // Set after the fixture is built and before the start, when the trend file is looked for.
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    f.monitor.start();
    QTRY_VERIFY(f.monitor.trend().isRestored());

    const Graph &graph = f.win.trendGraph();
    const TrendSeries ph = graph.points(Graph::Trace::Ph);
    // Every tick up to the last batch written, perhaps the one being written
    // at the kill, never one that was not shown; then the gap of the restart.
    const int restored = int(ph.size()) - 1;
    // With 40 written and 44 shown, 40 to 46 ticks pass: 45 were reported, and one more may have
    // been stored before its line got out.
    QVERIFY2(restored >= int(written) && restored <= shown + 2,
             qPrintable(QStringLiteral("%1 ticks back; %2 written, %3 shown")
                            .arg(restored)
                            .arg(written)
                            .arg(shown + 1)));
    for (Graph::Trace t : AllTraces) {
        TrendSeries want;
        for (int i = 0; i < restored; ++i) {
            const TrendChildValues v = trendChildValues(i);
            const double value = t == Graph::Trace::Ph     ? v.ph
                                 : t == Graph::Trace::Temp ? v.temp
                                                           : v.volts;
            want.push_back({Graph::toAxisTime(TrendChildStart.addSecs(i)),
                            unattended ? std::numeric_limits<double>::quiet_NaN() : value});
        }
        want.push_back({Graph::toAxisTime(back), std::numeric_limits<double>::quiet_NaN()});
        const QString diff = keptDifference(graph.points(t), want);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }
    // A file cut off by a kill must not be told as damaged.
    QCOMPARE(f.dialogs.messageTexts(), QStringList());
}

QTEST_MAIN(TestTrendKill)
#include "tst_trendkill.moc"
