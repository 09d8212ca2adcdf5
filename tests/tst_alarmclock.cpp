// SPDX-License-Identifier: GPL-3.0-or-later
// Delays and shelves in a process whose wall clock is really set back and
// forward (libfaketime reading a time-stamp file), while its monotonic clock
// runs on as the kernel's does when a clock is set.
#include "core/utctime.h"
#include "faketime.h"
#include "testlocale.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// What the child printed, line by line.
struct Child
{
    QProcess process;
    QStringList lines;

    Child()
    {
        QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] {
            while (process.canReadLine())
                lines << QString::fromUtf8(process.readLine()).trimmed();
        });
    }
    ~Child()
    {
        process.kill();
        process.waitForFinished(5000);
    }
    bool said(const QString &start) const
    {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const QString &l) { return l.startsWith(start); });
    }
    // The monotonic milliseconds of a transition the child printed; -1 if none.
    qint64 transitionMs(const QString &tag, const QString &event) const
    {
        for (const QString &l : lines) {
            const QStringList w = l.split(u' ');
            if (w.size() == 4 && w[0] == QLatin1String("transition") && w[1] == tag &&
                w[2] == event)
                return w[3].toLongLong();
        }
        return -1;
    }
    int ticks() const
    {
        return int(std::count_if(lines.begin(), lines.end(), [](const QString &l) {
            return l.startsWith(QLatin1String("tick "));
        }));
    }
    // The last tick: the shelved alarm's state, its shelf's end, the wall clock.
    QStringList lastTick() const
    {
        for (auto l = lines.crbegin(); l != lines.crend(); ++l) {
            if (l->startsWith(QLatin1String("tick ")))
                return l->split(u' ');
        }
        return {};
    }
    // How far the child's wall clock is from this process's, in seconds.
    qint64 wallAhead() const
    {
        const QStringList t = lastTick();
        return t.size() == 5 ? QDateTime::currentDateTimeUtc().secsTo(fromUtcText(t[4])) : 0;
    }
};

} // namespace

class TestAlarmClock : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useLocale(); }
    void delaysAndShelvesIgnoreTheWallClockBeingSet();
};

void TestAlarmClock::delaysAndShelvesIgnoreTheWallClockBeingSet()
{
    const QString faketime = FakeTime::library();
    QVERIFY2(!faketime.isEmpty(),
             "libfaketime is not installed (scripts/ensure-packages.sh names the package)");
    QTemporaryDir dir;
    const QString stamp = dir.filePath(QStringLiteral("faketime"));
    QVERIFY(FakeTime::setOffset(stamp, "+0"));
    Child child;
    child.process.setProcessEnvironment(FakeTime::environment(faketime, stamp));
    child.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.process.start(QStringLiteral(ALARMCLOCKCHILD_PATH), {});
    QVERIFY(child.process.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(child.said(QStringLiteral("ready")), 30000);

    // Back an hour: the 30 s delays still end 30 s on, the shelf ends 10
    // minutes after it was set, which the wall clock now says is sooner.
    QVERIFY(FakeTime::setOffset(stamp, "-1h"));
    QTRY_VERIFY_WITH_TIMEOUT(child.wallAhead() < -3000, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(child.said(QStringLiteral("armed")), 60000);
    QVERIFY(child.transitionMs(QStringLiteral("ph_h"), QStringLiteral("raised")) >= 30000);
    QVERIFY(child.transitionMs(QStringLiteral("therm1_h"), QStringLiteral("returned")) >= 30000);
    const qint64 armedMs =
        std::max(child.transitionMs(QStringLiteral("ph_h"), QStringLiteral("raised")),
                 child.transitionMs(QStringLiteral("therm1_h"), QStringLiteral("returned")));
    QStringList tick = child.lastTick();
    QCOMPARE(tick.value(2), QStringLiteral("shelved"));
    qint64 shelfLeft = fromUtcText(tick[4]).secsTo(fromUtcText(tick[3]));
    QVERIFY2(shelfLeft > 0 && shelfLeft <= 600 - 29, qPrintable(tick.join(u' ')));

    // Forward a day: nothing pending runs out at once, the shelf holds.
    QVERIFY(FakeTime::setOffset(stamp, "+23h"));
    QTRY_VERIFY_WITH_TIMEOUT(child.wallAhead() > 22 * 3600, 30000);
    const int ticksThen = child.ticks();
    QTRY_VERIFY_WITH_TIMEOUT(child.ticks() >= ticksThen + 3, 30000);
    tick = child.lastTick();
    QCOMPARE(tick.value(2), QStringLiteral("shelved"));
    shelfLeft = fromUtcText(tick[4]).secsTo(fromUtcText(tick[3]));
    QVERIFY2(shelfLeft > 0 && shelfLeft <= 600 - 29, qPrintable(tick.join(u' ')));
    const qint64 mvRaised = child.transitionMs(QStringLiteral("ph_mv_h"), QStringLiteral("raised"));
    const qint64 t3Returned =
        child.transitionMs(QStringLiteral("therm3_h"), QStringLiteral("returned"));
    QVERIFY2(mvRaised < 0 || mvRaised >= armedMs + 30000, qPrintable(child.lines.join(u'\n')));
    QVERIFY2(t3Returned < 0 || t3Returned >= armedMs + 30000, qPrintable(child.lines.join(u'\n')));
    // ... and the delays armed before the step end when their time is up.
    QTRY_VERIFY_WITH_TIMEOUT(
        child.transitionMs(QStringLiteral("ph_mv_h"), QStringLiteral("raised")) >= 0 &&
            child.transitionMs(QStringLiteral("therm3_h"), QStringLiteral("returned")) >= 0,
        60000);
    QVERIFY(child.transitionMs(QStringLiteral("ph_mv_h"), QStringLiteral("raised")) >=
            armedMs + 30000);
    QVERIFY(child.transitionMs(QStringLiteral("therm3_h"), QStringLiteral("returned")) >=
            armedMs + 30000);
    QVERIFY(!child.said(QStringLiteral("transition therm2_h unshelved")));
}

QTEST_GUILESS_MAIN(TestAlarmClock)
#include "tst_alarmclock.moc"
