// SPDX-License-Identifier: GPL-3.0-or-later
// A log that stopped on its own and what comes after: unattended, it resumes
// on the same file once the disk has room again, without the rows it could
// not write; attended, it stays stopped until the operator starts it again.
#include "alarms/alarmdefinitions.h"
#include "alarms/alarmengine.h"
#include "alarms/alarmsources.h"
#include "core/apptexts.h"
#include "loggerrig.h"
#include "logging/logformat.h"
#include "measure/textforms.h"
#include "testlocale.h"
#include "tinydisk.h"

#include <QFile>
#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// What a log file holds, run by run: each header's date and the rows after
// it; every line that is neither a header's nor a whole row is kept apart.
struct LogRun
{
    QString date;
    QList<QStringList> rows;
};
struct LogContents
{
    QList<LogRun> runs;
    QStringList strayLines;
    bool endsWithLineEnd = false;
};

LogContents readLog(const QString &path)
{
    LogContents log;
    const QByteArray bytes = readAll(path);
    log.endsWithLineEnd = bytes.endsWith("\r\n");
    QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (const QString &line : lines) {
        const std::optional<QStringList> items = parseCsvLine(line);
        if (!items) {
            log.strayLines << line;
        } else if (items->size() == 2 && items->at(0).startsWith(u"Kolmira Science")) {
            log.runs.append(LogRun{items->at(1), {}});
        } else if (items->size() == LogColumnCount + 1) {
            if (log.runs.isEmpty())
                log.strayLines << line;
            else
                log.runs.last().rows.append(*items);
        } else if (items->size() > 1) {
            log.strayLines << line; // a header's lines are one item or none
        }
    }
    return log;
}

// A row's time as the log writes it.
QString timeItem(const QTime &t)
{
    return dateToText(DateValue{QDate(), t});
}

} // namespace

class TestLogResume : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useLocale(); } // reasons and notes as written here
    void init();
    void cleanup();
    void fullDiskThenRoom_data();
    void fullDiskThenRoom();
    void logDeletedToMakeRoomIsNotMadeAgain();
    void otherFailureRetriedEachMinute_data();
    void otherFailureRetriedEachMinute();
    void attendedAgainStopsTheRetry();

private:
    void start(const QString &file, WatchMode mode = WatchMode::Unattended);
    // One logger tick a second after the last, Therm1 freshly read as value.
    void tick(double value);
    void fillUntilStopped(TinyDisk &disk);
    int logStopped(AlarmEvent event) const;

    std::unique_ptr<LoggerFileRig> m_rig;
    std::unique_ptr<AlarmEngine> m_alarms;
    std::unique_ptr<AlarmSources> m_sources;
    QList<AlarmTransition> m_transitions;
    // Every tick handed to the logger: its time item and Therm1 item.
    QList<QStringList> m_handed;
    QTime m_next;
};

void TestLogResume::init()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    m_rig = std::make_unique<LoggerFileRig>();
    m_alarms = std::make_unique<AlarmEngine>(m_rig->clock);
    m_alarms->setDefinitions(AlarmDefinitions{}, {}, false);
    m_sources = std::make_unique<AlarmSources>(*m_alarms, m_rig->model, m_rig->notices);
    m_transitions.clear();
    connect(m_alarms.get(), &AlarmEngine::transition, this,
            [this](const AlarmTransition &t) { m_transitions.append(t); });
    m_handed.clear();
    m_next = QTime(14, 5, 9);
    m_rig->model.setChannel(Channel::Therm, true);
}

void TestLogResume::cleanup()
{
    m_sources.reset();
    m_alarms.reset();
    m_rig.reset();
    QLocale::setDefault(QLocale::c());
}

void TestLogResume::start(const QString &file, WatchMode mode)
{
    m_rig->model.requestMode(mode);
    m_rig->model.applyRequestedMode();
    m_rig->logger.chooseFile(file);
    QVERIFY(m_rig->commands.start(Logger::FileChoice::Overwrite, 7)); // every 0.5 s
    m_rig->logger.tmrLogger()->stop();                                // the ticks are the test's
    // ... and stay the test's once logging resumes.
    connect(&m_rig->logger, &Logger::resumed, m_rig->logger.tmrLogger(), &QTimer::stop);
}

void TestLogResume::tick(double value)
{
    const QTime t = m_next;
    m_next = m_next.addSecs(1);
    m_rig->clock.current.setTime(t);
    m_rig->model.cycleTicked(m_rig->clock.current);
    m_rig->rec.Therm1 = value;
    m_rig->model.readingAccepted(Quantity::Therm1, m_rig->clock.current);
    m_rig->logger.tick();
    m_handed.append({timeItem(t), LogFormat::numberItem(value)});
}

void TestLogResume::fillUntilStopped(TinyDisk &disk)
{
    disk.fill();
    // Three rows at a time, so that rows wait behind the one the disk
    // refuses: they must never reach the file, then or later.
    for (int i = 0; i < 100 && m_rig->display.logging; ++i) {
        for (int k = 0; k < 3; ++k)
            tick(20.0 + double(m_handed.size()));
        m_rig->logger.waitForRows();
        QCoreApplication::processEvents();
    }
    QTRY_VERIFY(!m_rig->display.logging);
}

int TestLogResume::logStopped(AlarmEvent event) const
{
    const QString tag = AlarmEngine::systemTag(SystemCondition::LogStopped, {});
    int n = 0;
    for (const AlarmTransition &t : m_transitions)
        n += t.tag == tag && t.event == event ? 1 : 0;
    return n;
}

void TestLogResume::fullDiskThenRoom_data()
{
    QTest::addColumn<bool>("unattended");
    QTest::newRow("unattended: resumes") << true;
    QTest::newRow("attended: stays stopped") << false;
}

void TestLogResume::fullDiskThenRoom()
{
    QFETCH(bool, unattended);
    TinyDisk disk;
    if (!disk.mounted())
        QSKIP(TinyDisk::whyNot());
    const QString file = disk.filePath(QStringLiteral("tank.log"));
    start(file, unattended ? WatchMode::Unattended : WatchMode::Attended);
    tick(10);
    tick(11);
    m_rig->logger.waitForRows();
    QCOMPARE(readLog(file).runs.value(0).rows.size(), 2);

    fillUntilStopped(disk);
    if (QTest::currentTestFailed())
        return;
    const QStringList told{"Log file write failed: " + file + ": " +
                           QString::fromLocal8Bit(strerror(ENOSPC))};
    QTRY_COMPARE(m_rig->dialogs.messageTexts(), told);
    QCOMPARE(logStopped(AlarmEvent::Raised), 1);
    QVERIFY(!m_rig->logger.isFileOpen());
    QCOMPARE(m_rig->logger.isRetrying(), unattended);
    QCOMPARE(m_rig->display.note, unattended ? Logger::retryingNote() : QString());
    const qsizetype handedBefore = m_handed.size();
    const qint64 sizeStopped = QFile(file).size();

    // The outage: the values go on changing, nothing reaches the file.
    for (int i = 0; i < 3; ++i)
        tick(50 + i);
    const QTime resumedAt = m_next.addSecs(60);
    m_rig->clock.current.setTime(resumedAt);
    disk.unfill();
    if (unattended) {
        QSignalSpy resumed(&m_rig->logger, &Logger::resumed);
        QVERIFY(resumed.wait(10000)); // at the next look at the room
        QCOMPARE(resumed.size(), 1);
    } else {
        nestedLoop(1500); // three intervals in which nothing may happen
    }
    QCOMPARE(m_rig->display.logging, unattended);
    QCOMPARE(m_rig->logger.isLogging(), unattended);
    QCOMPARE(m_rig->logger.isFileOpen(), unattended);
    QVERIFY(!m_rig->logger.isRetrying());
    QCOMPARE(logStopped(AlarmEvent::Returned), unattended ? 1 : 0);
    QCOMPARE(m_rig->display.note, unattended ? Logger::resumedNote(resumedAt) : QString());
    if (!unattended) {
        QCOMPARE(QFile(file).size(), sizeStopped);
        return;
    }

    const qsizetype handedOutage = m_handed.size();
    m_next = resumedAt.addSecs(1);
    for (int i = 0; i < 3; ++i)
        tick(70 + i);
    m_rig->logger.waitForRows();
    QCoreApplication::processEvents();

    const LogContents log = readLog(file);
    QVERIFY2(log.strayLines.isEmpty(), qPrintable(log.strayLines.join(u'\n')));
    QVERIFY(log.endsWithLineEnd);
    QCOMPARE(log.runs.size(), 2);
    // Before the disk filled: the rows handed on, in order, up to the first
    // the disk refused; none of those queued behind it.
    const QList<QStringList> &before = log.runs[0].rows;
    QVERIFY(before.size() >= 2);
    QVERIFY(before.size() < handedBefore);
    for (qsizetype i = 0; i < before.size(); ++i) {
        QCOMPARE(before[i].at(0), m_handed[i].at(0));
        QCOMPARE(before[i].at(1), m_handed[i].at(1));
    }
    // After the resume: the same file under a header of the day, and only
    // the rows taken since, each once, with the values they were taken at.
    QCOMPARE(log.runs[1].date, LogFormat::dateItem(m_rig->clock.current.date()));
    const QList<QStringList> &after = log.runs[1].rows;
    QCOMPARE(after.size(), 3);
    for (qsizetype i = 0; i < after.size(); ++i) {
        QCOMPARE(after[i].at(0), m_handed[handedOutage + i].at(0));
        QCOMPARE(after[i].at(1), m_handed[handedOutage + i].at(1));
    }
    QCOMPARE(m_rig->dialogs.messageTexts(), told);
    QCOMPARE(logStopped(AlarmEvent::Raised), 1);
    QCOMPARE(logStopped(AlarmEvent::Returned), 1);
}

void TestLogResume::logDeletedToMakeRoomIsNotMadeAgain()
{
    TinyDisk disk;
    if (!disk.mounted())
        QSKIP(TinyDisk::whyNot());
    const QString file = disk.filePath(QStringLiteral("tank.log"));
    start(file);
    tick(10);
    fillUntilStopped(disk);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_rig->logger.isRetrying());

    // Room comes from the log itself: whoever deleted it wanted it gone.
    QVERIFY(QFile::remove(file));
    QTRY_VERIFY(!m_rig->logger.isRetrying());
    nestedLoop(1000); // two more looks at the room
    QVERIFY(!QFile::exists(file));
    QVERIFY(!m_rig->logger.isLogging());
    QCOMPARE(m_rig->display.note, QString());
    QCOMPARE(logStopped(AlarmEvent::Raised), 1);
    QCOMPARE(logStopped(AlarmEvent::Returned), 0);
    QCOMPARE(m_rig->dialogs.messages.size(), 1);
}

void TestLogResume::otherFailureRetriedEachMinute_data()
{
    QTest::addColumn<int>("retryEveryMs");
    QTest::newRow("the minute to come") << int(Logger::RetryEvery.count());
    QTest::newRow("the minute gone") << 300;
}

void TestLogResume::otherFailureRetriedEachMinute()
{
    // A sync that fails once: the disk has room all along, which is no
    // reason to try again before the minute is out.
    QFETCH(int, retryEveryMs);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("sync.log"));
    auto syncs = std::make_shared<int>(0);
    m_rig->logger.setSync([syncs](int handle, QString *reason) {
        if (++*syncs != 3)
            return LogWriter::syncToDisk(handle, reason);
        *reason = QStringLiteral("Input/output error");
        return false;
    });
    m_rig->logger.setRetryEvery(std::chrono::milliseconds(retryEveryMs));
    start(file);
    QSignalSpy resumed(&m_rig->logger, &Logger::resumed);
    tick(10); // sync 2 (the header was 1)
    tick(11); // sync 3 fails
    QTRY_VERIFY(m_rig->logger.isRetrying());
    QCOMPARE(m_rig->dialogs.messageTexts(),
             QStringList{"Log file write failed: " + file + ": Input/output error"});
    if (retryEveryMs > 10000) {
        nestedLoop(1600); // three looks at the room, none of them a try
        QCOMPARE(*syncs, 3);
        QVERIFY(m_rig->logger.isRetrying());
        QCOMPARE(resumed.size(), 0);
        return;
    }
    QVERIFY(resumed.wait(10000));
    m_next = m_next.addSecs(90);
    tick(12);
    m_rig->logger.waitForRows();

    const LogContents log = readLog(file);
    QVERIFY(log.strayLines.isEmpty());
    QCOMPARE(log.runs.size(), 2);
    QCOMPARE(log.runs[0].rows.size(), 1);
    QCOMPARE(log.runs[0].rows[0].at(1), m_handed[0].at(1));
    QCOMPARE(log.runs[1].rows.size(), 1);
    QCOMPARE(log.runs[1].rows[0].at(0), m_handed[2].at(0));
    QCOMPARE(m_rig->dialogs.messages.size(), 1);
    QCOMPARE(logStopped(AlarmEvent::Raised), 1);
    QCOMPARE(logStopped(AlarmEvent::Returned), 1);
}

void TestLogResume::attendedAgainStopsTheRetry()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("sync.log"));
    m_rig->logger.setRetryEvery(std::chrono::milliseconds(100));
    start(file);
    // From the first row on, no sync gets through.
    auto syncs = std::make_shared<int>(0);
    m_rig->logger.setSync([syncs](int, QString *reason) {
        ++*syncs;
        *reason = QStringLiteral("Input/output error");
        return false;
    });
    tick(10);
    QTRY_VERIFY(m_rig->logger.isRetrying());
    QCOMPARE(m_rig->display.note, Logger::retryingNote());
    // Tries that fail say nothing more, and the log stays stopped.
    QTRY_VERIFY(*syncs >= 3);
    QCOMPARE(m_rig->dialogs.messages.size(), 1);
    QVERIFY(!m_rig->display.logging);

    m_rig->model.requestMode(WatchMode::Attended);
    m_rig->model.applyRequestedMode();
    QVERIFY(!m_rig->logger.isRetrying());
    QCOMPARE(m_rig->display.note, QString());
    const int syncsThen = *syncs;
    nestedLoop(500); // five retry periods in which nothing may happen
    QCOMPARE(*syncs, syncsThen);
    QVERIFY(!m_rig->logger.isLogging());
    QCOMPARE(m_rig->dialogs.messages.size(), 1);
    QCOMPARE(logStopped(AlarmEvent::Raised), 1);
    QCOMPARE(logStopped(AlarmEvent::Returned), 0);
}

QTEST_GUILESS_MAIN(TestLogResume)
#include "tst_logresume.moc"
