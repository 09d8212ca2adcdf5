// SPDX-License-Identifier: GPL-3.0-or-later
// The logger without a window: starting, ticks, stopping, the file choice and
// the order of rows (failures of the file are in tst_logfailures).
#include "core/apptexts.h"
#include "csvline.h"
#include "loggerrig.h"
#include "logging/logformat.h"
#include "testlocale.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

class TestLogger : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useLocale(); } // read-outs and reasons as written here
    void init();
    void cleanup();

    void intervals_data();
    void intervals();
    void startWritesHeaderThenRowsAtTicks();
    void noSaveLogsNothing();
    void noIntervalAtFirstStartsNothing();
    void noIntervalLaterKeepsEarlierInterval();
    void undecidedFileChoiceDoesNothing();
    void stopKeepsIntervalAndClosesFile();
    void closeKeepsEveryRow();
    void appendKeepsOverwriteRemoves_data();
    void appendKeepsOverwriteRemoves();
    void rowsKeepTheirOrderWithASlowSync();
    void rowsGoOnWhilePollingBoxIsOpen();
    void lateTicksKeepEachRowsOwnSecond_data();
    void lateTicksKeepEachRowsOwnSecond();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<LoggerFileRig> m_rig;
    QString path(const char *name) const { return m_dir->filePath(QLatin1String(name)); }
};

void TestLogger::init()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    m_dir = std::make_unique<QTemporaryDir>();
    m_rig = std::make_unique<LoggerFileRig>();
}

void TestLogger::cleanup()
{
    m_rig.reset();
    m_dir.reset();
    QLocale::setDefault(QLocale::c());
}

void TestLogger::intervals_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("ms");
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    QTest::newRow("60") << en << 0 << "60" << 60000;
    QTest::newRow("30") << en << 1 << "30" << 30000;
    QTest::newRow("15") << en << 2 << "15" << 15000;
    QTest::newRow("10") << en << 3 << "10" << 10000;
    QTest::newRow("5") << en << 4 << "5" << 5000;
    QTest::newRow("2") << en << 5 << "2" << 2000;
    QTest::newRow("1") << en << 6 << "1" << 1000;
    QTest::newRow("0.5") << en << 7 << "0.5" << 500;
    QTest::newRow("0,5") << de << 7 << "0,5" << 500;
}

void TestLogger::intervals()
{
    QFETCH(QLocale, locale);
    QFETCH(int, position);
    QFETCH(QString, text);
    QFETCH(int, ms);
    QLocale::setDefault(locale);
    QCOMPARE(Logger::intervalTexts().size(), 8);
    QCOMPARE(Logger::intervalTexts().at(position), text);
    QVERIFY(m_rig->commands.start(Logger::FileChoice::NoSave, position));
    QCOMPARE(m_rig->logger.tmrLogger()->interval(), ms);
}

void TestLogger::startWritesHeaderThenRowsAtTicks()
{
    QCOMPARE(m_rig->logger.tmrLogger()->objectName(), QStringLiteral("tmrLogger"));
    QCOMPARE(m_rig->logger.tmrLogger()->interval(), 0);
    m_rig->logger.chooseFile(path("run.log"));
    QVERIFY(m_rig->commands.start(Logger::FileChoice::Overwrite, 6));
    QVERIFY(m_rig->logger.isLogging());
    QVERIFY(m_rig->logger.tmrLogger()->isActive());
    QCOMPARE(m_rig->display.panel1, "  " + path("run.log"));
    QVERIFY(m_rig->display.logging);
    QVERIFY(m_rig->dialogs.messages.isEmpty());

    m_rig->rec.Therm1 = 20.5;
    m_rig->model.setReadout(Readout::Liters, QStringLiteral("3.5"));
    m_rig->logger.tick();
    m_rig->clock.current = m_rig->clock.current.addSecs(1);
    m_rig->rec.Therm1 = 21;
    m_rig->logger.tick();
    m_rig->logger.waitForRows();
    const QByteArray expected =
        (LogFormat::header(m_rig->rec, QDate(2026, 12, 15), path("run.log")) +
         "\"2:05:09 PM\",20.5,0,0,0,0,0,0,\"3.5\"\r\n\"2:05:10 PM\",21,0,0,0,0,0,0,\"3.5\"\r\n")
            .toUtf8();
    QCOMPARE(readAll(path("run.log")), expected);
}

void TestLogger::noSaveLogsNothing()
{
    m_rig->logger.chooseFile(path("never.log"));
    QVERIFY(m_rig->commands.start(Logger::FileChoice::NoSave, 7));
    QVERIFY(m_rig->display.logging);
    QCOMPARE(m_rig->display.panel1, "  " + path("never.log"));
    m_rig->logger.tick();
    QVERIFY(!QFile::exists(path("never.log")));
    m_rig->commands.stop();
    QVERIFY(!m_rig->display.logging);
    QVERIFY(m_rig->dialogs.messages.isEmpty());
}

void TestLogger::noIntervalAtFirstStartsNothing()
{
    m_rig->logger.chooseFile(path("first.log"));
    QVERIFY(!m_rig->commands.start(Logger::FileChoice::Overwrite, std::nullopt));
    const ScriptedDialogs::Shown asked{AppTexts::NoLogInterval, AppTexts::AppTitle};
    QCOMPARE(m_rig->dialogs.messages, QList<ScriptedDialogs::Shown>{asked});
    QVERIFY(!QFile::exists(path("first.log")));
    QVERIFY(!m_rig->logger.isLogging());
    QVERIFY(!m_rig->logger.tmrLogger()->isActive());
    QCOMPARE(m_rig->display.shown, 0);
    QVERIFY(m_rig->display.panel1.isEmpty());
}

void TestLogger::noIntervalLaterKeepsEarlierInterval()
{
    QVERIFY(m_rig->commands.start(Logger::FileChoice::NoSave, 3));
    m_rig->commands.stop();
    m_rig->logger.chooseFile(path("second.log"));
    qint64 sizeWhenAsked = -1;
    m_rig->dialogs.onMessage = [&](const QString &) {
        sizeWhenAsked = QFileInfo(path("second.log")).size();
    };
    QVERIFY(m_rig->commands.start(Logger::FileChoice::Append, std::nullopt));
    QCOMPARE(m_rig->dialogs.messageTexts(), QStringList{AppTexts::NoLogInterval});
    QVERIFY(sizeWhenAsked > 0); // the header is written before the question
    QVERIFY(m_rig->logger.isLogging());
    QCOMPARE(m_rig->logger.tmrLogger()->interval(), 10000);
}

void TestLogger::undecidedFileChoiceDoesNothing()
{
    m_rig->logger.chooseFile(path("undecided.log"));
    QVERIFY(!m_rig->commands.start(Logger::FileChoice::Undecided, 4));
    QVERIFY(!QFile::exists(path("undecided.log")));
    QVERIFY(m_rig->dialogs.messages.isEmpty());
    QCOMPARE(m_rig->display.shown, 0);
    QCOMPARE(m_rig->logger.tmrLogger()->interval(), 0);
}

void TestLogger::stopKeepsIntervalAndClosesFile()
{
    m_rig->logger.chooseFile(path("stop.log"));
    QVERIFY(m_rig->commands.start(Logger::FileChoice::Overwrite, 5));
    m_rig->logger.tick();
    m_rig->display.panel1 = QStringLiteral("kept");
    m_rig->commands.stop();
    QVERIFY(!m_rig->logger.tmrLogger()->isActive());
    QCOMPARE(m_rig->logger.tmrLogger()->interval(), 2000);
    QVERIFY(!m_rig->logger.isFileOpen());
    QVERIFY(!m_rig->display.logging);
    QCOMPARE(m_rig->display.panel1, QStringLiteral("kept"));
    m_rig->logger.tick();
    QCOMPARE(rowsOf(path("stop.log")).size(), 1);
    m_rig->commands.stop(); // again, with no file open: nothing fails
    QVERIFY(m_rig->dialogs.messages.isEmpty());
}

void TestLogger::closeKeepsEveryRow()
{
    m_rig->logger.chooseFile(path("end.log"));
    QVERIFY(m_rig->commands.start(Logger::FileChoice::Overwrite, 7));
    for (int i = 0; i < 3; ++i)
        m_rig->logger.tick();
    m_rig.reset(); // the end of the program
    QCOMPARE(rowsOf(path("end.log")).size(), 3);
}

void TestLogger::appendKeepsOverwriteRemoves_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<bool>("oldRowKept");
    QTest::newRow("Append") << int(Logger::FileChoice::Append) << true;
    QTest::newRow("Overwrite") << int(Logger::FileChoice::Overwrite) << false;
}

void TestLogger::appendKeepsOverwriteRemoves()
{
    QFETCH(int, choice);
    QFETCH(bool, oldRowKept);
    const QByteArray oldRow = "\"1:00:00 AM\",1,2,3,4,5,6,7,\"8\"\r\n";
    {
        QFile old(path("kept.log"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(oldRow);
    }
    m_rig->logger.chooseFile(path("kept.log"));
    QVERIFY(m_rig->commands.start(static_cast<Logger::FileChoice>(choice), 7));
    m_rig->logger.tick();
    m_rig->commands.stop();
    const QByteArray bytes = readAll(path("kept.log"));
    QCOMPARE(bytes.startsWith(oldRow), oldRowKept);
    QCOMPARE(bytes.count(oldRow), oldRowKept ? 1 : 0);
    QCOMPARE(rowsOf(path("kept.log")).size(), oldRowKept ? 2 : 1);
}

void TestLogger::rowsKeepTheirOrderWithASlowSync()
{
    QList<int> synced;
    // The disk takes no row's sync until the test has looked, however long
    // this thread is held up; a tick that waited for its sync would get
    // through only after the gate's own time-out, with every row written.
    // The header's sync, at the start, passes.
    QSemaphore gate;
    m_rig->logger.setSync([&synced, &gate](int handle, QString *reason) {
        if (!synced.isEmpty() && gate.tryAcquire(1, 20000))
            gate.release();
        QThread::msleep(120); // a busy disk
        synced << handle;
        return LogWriter::syncToDisk(handle, reason);
    });
    m_rig->logger.chooseFile(path("slow.log"));
    QVERIFY(m_rig->commands.start(Logger::FileChoice::Overwrite, 7));
    m_rig->logger.tmrLogger()->stop();
    for (int i = 0; i < 5; ++i) {
        m_rig->rec.Therm1 = i;
        m_rig->logger.tick(); // returns before the row is on the disk
    }
    // The ticks did not wait for the syncs: the rows are still in flight.
    QVERIFY(rowsOf(path("slow.log")).size() < 5);
    gate.release();
    m_rig->commands.stop(); // waits for them
    const QList<QStringList> rows = rowsOf(path("slow.log"));
    QCOMPARE(rows.size(), 5);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(rows[i][1], QString::number(i));
    QCOMPARE(synced.size(), 1 + 5); // the header and one per row
    QVERIFY(m_rig->dialogs.messages.isEmpty());
}

void TestLogger::rowsGoOnWhilePollingBoxIsOpen()
{
    m_rig->logger.chooseFile(path("box.log"));
    QVERIFY(m_rig->commands.start(Logger::FileChoice::Overwrite, 7));
    m_rig->rec.PhValue = 7.25;
    // A polling cycle's message box, open over three logger ticks.
    m_rig->dialogs.onMessage = [this](const QString &) {
        nestedLoopUntil([this] { return rowsOf(path("box.log")).size() >= 3; });
    };
    bool boxClosed = false;
    QTimer::singleShot(0, this, [&] {
        m_rig->dialogs.message(AppTexts::PhFail, AppTexts::AppTitle);
        boxClosed = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(boxClosed, 10000);
    const QList<QStringList> rows = rowsOf(path("box.log"));
    QVERIFY2(rows.size() >= 3, qPrintable(QString::number(rows.size())));
    for (const QStringList &r : rows) {
        QCOMPARE(r.size(), 9);
        QCOMPARE(r[5], QStringLiteral("7.25"));
    }
}

void TestLogger::lateTicksKeepEachRowsOwnSecond_data()
{
    // When each tick of a 1 s log got through, in ms after the start (at
    // startMs past 12:00:00), and the time each row must carry. The timer
    // keeps its phase, so a tick held up is followed by the next on time.
    QTest::addColumn<int>("startMs");
    QTest::addColumn<QList<int>>("ticksMs");
    QTest::addColumn<QStringList>("times");
    // A coarse timer fires up to a twentieth early: still its own second.
    QTest::newRow("a tick a little early")
        << 20 << QList<int>{1000, 1950, 3000}
        << QStringList{"12:00:01 PM", "12:00:02 PM", "12:00:03 PM"};
    QTest::newRow("on time") << 500 << QList<int>{1000, 2000, 3000}
                             << QStringList{"12:00:01 PM", "12:00:02 PM", "12:00:03 PM"};
    QTest::newRow("held 0.6 s, then the next on time")
        << 500 << QList<int>{1000, 2600, 3000, 4000}
        << QStringList{"12:00:01 PM", "12:00:02 PM", "12:00:03 PM", "12:00:04 PM"};
    // Two seconds' ticks came as one: one late row, no burst, no second twice.
    QTest::newRow("held past the next row")
        << 500 << QList<int>{1000, 3700, 4000, 5000}
        << QStringList{"12:00:01 PM", "12:00:03 PM", "12:00:04 PM", "12:00:05 PM"};
    // The clock went back an hour: the rows go on from the new time.
    QTest::newRow("clock stepped back") << 500 << QList<int>{1000, 2000 - 3600000, 3000 - 3600000}
                                        << QStringList{"12:00:01 PM", "11:00:02 AM", "11:00:03 AM"};
}

void TestLogger::lateTicksKeepEachRowsOwnSecond()
{
    QFETCH(int, startMs);
    QFETCH(QList<int>, ticksMs);
    QFETCH(QStringList, times);
    const QDateTime start(QDate(2026, 12, 15), QTime(12, 0, 0, startMs));
    m_rig->clock.current = start;
    m_rig->logger.chooseFile(path("late.log"));
    QVERIFY(m_rig->commands.start(Logger::FileChoice::Overwrite, 6));
    m_rig->logger.tmrLogger()->stop(); // the test is the timer
    for (const int ms : ticksMs) {
        m_rig->clock.current = start.addMSecs(ms);
        m_rig->logger.tick();
    }
    m_rig->commands.stop();
    QStringList written;
    for (const QStringList &row : rowsOf(path("late.log")))
        written << row.value(0);
    QCOMPARE(written, times);
}

QTEST_GUILESS_MAIN(TestLogger)
#include "tst_logger.moc"
