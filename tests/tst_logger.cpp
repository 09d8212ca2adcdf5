// SPDX-License-Identifier: GPL-3.0-or-later
// The logger without a window: starting, ticks, stopping, and failures of the file.
#include "apptexts.h"
#include "csvline.h"
#include "loggerrig.h"
#include "logging/logformat.h"
#include "testlocale.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The rows after the 12-line header; every line must end with CR LF.
QList<QStringList> rowsOf(const QString &path)
{
    const QString text = QString::fromUtf8(readAll(path));
    QStringList lines = text.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QList<QStringList> rows;
    for (qsizetype i = 12; i < lines.size(); ++i)
        rows << parseCsvLine(lines[i]).value_or(QStringList{QStringLiteral("<unparsable>")});
    return rows;
}

// Runs the event loop for a while, as an open modal box does.
void nestedLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The same until done() holds (checked every 50 ms), at most 15 s, so a
// loaded machine only makes it take longer.
void nestedLoopUntil(const std::function<bool()> &done)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(50);
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    loop.exec();
}

// Points the process's descriptor of the file at /dev/full, as a disk that
// fills up under a running logger.
bool fillDiskUnder(const QString &path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    const int full = ::open("/dev/full", O_WRONLY);
    bool done = false;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd :
         fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char link[4096] = {};
        const QByteArray name = fds.filePath(fd).toLocal8Bit();
        if (::readlink(name.constData(), link, sizeof link - 1) > 0 &&
            QString::fromLocal8Bit(link) == target)
            done = ::dup2(full, fd.toInt()) >= 0;
    }
    ::close(full);
    return done;
}

} // namespace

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
    void unopenableFile_data();
    void unopenableFile();
    void headerWriteFailure();
    void diskFullMidRun();
    void rowsGoOnWhilePollingBoxIsOpen();
    void reenteredTickWritesOneRow();

private:
    QTemporaryDir *m_dir = nullptr;
    std::unique_ptr<LoggerRig> m_rig;
    QString path(const char *name) const { return m_dir->filePath(QLatin1String(name)); }
};

void TestLogger::init()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    m_dir = new QTemporaryDir;
    m_rig = std::make_unique<LoggerRig>();
    m_rig->rec.PhOffset = 2.5777;
    m_rig->rec.PhSlope = 4.5427;
    m_rig->clock.current = QDateTime(QDate(2026, 12, 15), QTime(14, 5, 9));
}

void TestLogger::cleanup()
{
    m_rig.reset();
    delete m_dir;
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
    QVERIFY(m_rig->logger.start(Logger::FileChoice::NoSave, position));
    QCOMPARE(m_rig->logger.tmrLogger()->interval(), ms);
}

void TestLogger::startWritesHeaderThenRowsAtTicks()
{
    QCOMPARE(m_rig->logger.tmrLogger()->objectName(), QStringLiteral("tmrLogger"));
    QCOMPARE(m_rig->logger.tmrLogger()->interval(), 0);
    m_rig->logger.LogFileName = path("run.log");
    QVERIFY(m_rig->logger.start(Logger::FileChoice::Overwrite, 6));
    QVERIFY(m_rig->logger.isLogging());
    QVERIFY(m_rig->logger.tmrLogger()->isActive());
    QCOMPARE(m_rig->display.panel1, "  " + path("run.log"));
    QVERIFY(m_rig->display.logging);
    QVERIFY(m_rig->dialogs.messages.isEmpty());

    m_rig->rec.Therm1 = 20.5;
    m_rig->display.liters = QStringLiteral("3.5");
    m_rig->logger.tick();
    m_rig->clock.current = m_rig->clock.current.addSecs(1);
    m_rig->rec.Therm1 = 21;
    m_rig->logger.tick();
    const QByteArray expected =
        (LogFormat::header(m_rig->rec, QDate(2026, 12, 15), path("run.log")) +
         "\"2:05:09 PM\",20.5,0,0,0,0,0,0,\"3.5\"\r\n\"2:05:10 PM\",21,0,0,0,0,0,0,\"3.5\"\r\n")
            .toUtf8();
    QCOMPARE(readAll(path("run.log")), expected);
}

void TestLogger::noSaveLogsNothing()
{
    m_rig->logger.LogFileName = path("never.log");
    QVERIFY(m_rig->logger.start(Logger::FileChoice::NoSave, 7));
    QVERIFY(m_rig->display.logging);
    QCOMPARE(m_rig->display.panel1, "  " + path("never.log"));
    m_rig->logger.tick();
    QVERIFY(!QFile::exists(path("never.log")));
    m_rig->logger.stop();
    QVERIFY(!m_rig->display.logging);
    QVERIFY(m_rig->dialogs.messages.isEmpty());
}

void TestLogger::noIntervalAtFirstStartsNothing()
{
    m_rig->logger.LogFileName = path("first.log");
    QVERIFY(!m_rig->logger.start(Logger::FileChoice::Overwrite, std::nullopt));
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
    QVERIFY(m_rig->logger.start(Logger::FileChoice::NoSave, 3));
    m_rig->logger.stop();
    m_rig->logger.LogFileName = path("second.log");
    qint64 sizeWhenAsked = -1;
    m_rig->dialogs.onMessage = [&](const QString &) {
        sizeWhenAsked = QFileInfo(path("second.log")).size();
    };
    QVERIFY(m_rig->logger.start(Logger::FileChoice::Append, std::nullopt));
    QCOMPARE(m_rig->dialogs.messageTexts(), QStringList{AppTexts::NoLogInterval});
    QVERIFY(sizeWhenAsked > 0); // the header is written before the question
    QVERIFY(m_rig->logger.isLogging());
    QCOMPARE(m_rig->logger.tmrLogger()->interval(), 10000);
}

void TestLogger::undecidedFileChoiceDoesNothing()
{
    m_rig->logger.LogFileName = path("undecided.log");
    QVERIFY(!m_rig->logger.start(Logger::FileChoice::Undecided, 4));
    QVERIFY(!QFile::exists(path("undecided.log")));
    QVERIFY(m_rig->dialogs.messages.isEmpty());
    QCOMPARE(m_rig->display.shown, 0);
    QCOMPARE(m_rig->logger.tmrLogger()->interval(), 0);
}

void TestLogger::stopKeepsIntervalAndClosesFile()
{
    m_rig->logger.LogFileName = path("stop.log");
    QVERIFY(m_rig->logger.start(Logger::FileChoice::Overwrite, 5));
    m_rig->logger.tick();
    m_rig->display.panel1 = QStringLiteral("kept");
    m_rig->logger.stop();
    QVERIFY(!m_rig->logger.tmrLogger()->isActive());
    QCOMPARE(m_rig->logger.tmrLogger()->interval(), 2000);
    QVERIFY(!m_rig->logger.isFileOpen());
    QVERIFY(!m_rig->display.logging);
    QCOMPARE(m_rig->display.panel1, QStringLiteral("kept"));
    m_rig->logger.tick();
    QCOMPARE(rowsOf(path("stop.log")).size(), 1);
    m_rig->logger.stop(); // again, with no file open: nothing fails
    QVERIFY(m_rig->dialogs.messages.isEmpty());
}

void TestLogger::closeKeepsEveryRow()
{
    m_rig->logger.LogFileName = path("end.log");
    QVERIFY(m_rig->logger.start(Logger::FileChoice::Overwrite, 7));
    for (int i = 0; i < 3; ++i)
        m_rig->logger.tick();
    m_rig.reset(); // the end of the program
    QCOMPARE(rowsOf(path("end.log")).size(), 3);
}

void TestLogger::unopenableFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("no such folder") << "missing/x.log";
    QTest::newRow("a folder") << "folder";
    if (::geteuid() != 0) // root writes to read-only files
        QTest::newRow("read-only file") << "readonly.log";
}

void TestLogger::unopenableFile()
{
    QFETCH(QString, name);
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder")));
    QFile ro(path("readonly.log"));
    QVERIFY(ro.open(QIODevice::WriteOnly));
    ro.close();
    QVERIFY(ro.setPermissions(QFileDevice::ReadOwner));

    m_rig->logger.LogFileName = m_dir->filePath(name);
    QVERIFY(!m_rig->logger.start(Logger::FileChoice::Append, 6));
    QCOMPARE(m_rig->dialogs.messages.size(), 1);
    const QString prefix = "Could not open log file " + m_rig->logger.LogFileName + ": ";
    QVERIFY2(m_rig->dialogs.messages[0].text.startsWith(prefix),
             qPrintable(m_rig->dialogs.messages[0].text));
    QVERIFY(m_rig->dialogs.messages[0].text.size() > prefix.size());
    QCOMPARE(m_rig->dialogs.messages[0].title, AppTexts::AppTitle);
    QVERIFY(!m_rig->logger.isLogging());
    QVERIFY(!m_rig->logger.tmrLogger()->isActive());
    QCOMPARE(m_rig->display.shown, 0);
    QVERIFY(m_rig->display.panel1.isEmpty());
    QCOMPARE(QFileInfo(path("readonly.log")).size(), 0);
}

void TestLogger::headerWriteFailure()
{
    m_rig->logger.LogFileName = QStringLiteral("/dev/full");
    QVERIFY(!m_rig->logger.start(Logger::FileChoice::Append, 6));
    QCOMPARE(m_rig->dialogs.messageTexts(), QStringList{"Log file write failed: /dev/full: " +
                                                        QString::fromLocal8Bit(strerror(ENOSPC))});
    QVERIFY(!m_rig->logger.isLogging());
    QVERIFY(!m_rig->logger.isFileOpen());
    QVERIFY(!m_rig->logger.tmrLogger()->isActive());
    QVERIFY(!m_rig->display.logging);
}

void TestLogger::diskFullMidRun()
{
    m_rig->logger.LogFileName = path("full.log");
    QVERIFY(m_rig->logger.start(Logger::FileChoice::Overwrite, 7));
    QTRY_VERIFY_WITH_TIMEOUT(rowsOf(path("full.log")).size() >= 2, 10000);
    // The box stays open over several intervals.
    m_rig->dialogs.onMessage = [](const QString &) { nestedLoop(1600); };
    QVERIFY(fillDiskUnder(path("full.log")));
    QTRY_VERIFY_WITH_TIMEOUT(!m_rig->display.logging, 10000);
    nestedLoop(1200);

    QCOMPARE(m_rig->dialogs.messageTexts(),
             QStringList{"Log file write failed: " + path("full.log") + ": " +
                         QString::fromLocal8Bit(strerror(ENOSPC))});
    QVERIFY(!m_rig->logger.isLogging());
    QVERIFY(!m_rig->logger.isFileOpen());
    QVERIFY(!m_rig->logger.tmrLogger()->isActive());
    // What was written before stays whole.
    const QByteArray bytes = readAll(path("full.log"));
    QVERIFY(bytes.endsWith("\r\n"));
    const QList<QStringList> rows = rowsOf(path("full.log"));
    QVERIFY(rows.size() >= 2);
    for (const QStringList &r : rows)
        QCOMPARE(r.size(), 9);
}

void TestLogger::rowsGoOnWhilePollingBoxIsOpen()
{
    m_rig->logger.LogFileName = path("box.log");
    QVERIFY(m_rig->logger.start(Logger::FileChoice::Overwrite, 7));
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

void TestLogger::reenteredTickWritesOneRow()
{
    m_rig->logger.LogFileName = path("reenter.log");
    QVERIFY(m_rig->logger.start(Logger::FileChoice::Overwrite, 7));
    m_rig->logger.tmrLogger()->stop();
    int reads = 0;
    int fired = 0;
    connect(m_rig->logger.tmrLogger(), &QTimer::timeout, this, [&] { ++fired; });
    // The first tick is held up in a nested event loop while the timer
    // fires three times and calls the tick again.
    m_rig->display.onLitersRead = [&] {
        if (++reads == 1) {
            m_rig->logger.tmrLogger()->start();
            nestedLoopUntil([&] { return fired >= 3; });
            m_rig->logger.tmrLogger()->stop();
        }
    };
    m_rig->logger.tick();
    QVERIFY(fired >= 3);
    QCOMPARE(reads, 1);
    QCOMPARE(rowsOf(path("reenter.log")).size(), 1);
}

QTEST_GUILESS_MAIN(TestLogger)
#include "tst_logger.moc"
