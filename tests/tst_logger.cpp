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
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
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

// A tmpfs of a few pages, mounted where the test may mount (as root); its
// last page fills and a row crossing into the next one is cut short by the
// system, as on a real full disk.
struct TinyDisk
{
    TinyDisk()
    {
        mounted = QProcess::execute(QStringLiteral("mount"),
                                    {QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                     QStringLiteral("-o"), QStringLiteral("size=16k"),
                                     QStringLiteral("qevtest"), dir.path()}) == 0;
    }
    ~TinyDisk()
    {
        if (mounted)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), dir.path()});
    }
    // Takes every free page, so only the log file's last page has room.
    void fill() const
    {
        QFile filler(dir.filePath(QStringLiteral("filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return;
        const QByteArray page(4096, 'x');
        while (filler.write(page) == page.size()) {
        }
        const QByteArray byte(1, 'x');
        while (filler.write(byte) == 1) {
        }
    }
    QTemporaryDir dir;
    bool mounted = false;
};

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
    void appendKeepsOverwriteRemoves_data();
    void appendKeepsOverwriteRemoves();
    void diskFullMidRun();
    void rowsKeepTheirOrderWithASlowSync();
    void failedSyncStopsLoggingOnce();
    void fileNoLongerAtItsName_data();
    void fileNoLongerAtItsName();
    void rowsGoOnWhilePollingBoxIsOpen();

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
    QVERIFY(m_rig->logger.start(Logger::FileChoice::NoSave, position, m_rig->logger.fileName()));
    QCOMPARE(m_rig->logger.tmrLogger()->interval(), ms);
}

void TestLogger::startWritesHeaderThenRowsAtTicks()
{
    QCOMPARE(m_rig->logger.tmrLogger()->objectName(), QStringLiteral("tmrLogger"));
    QCOMPARE(m_rig->logger.tmrLogger()->interval(), 0);
    m_rig->logger.chooseFile(path("run.log"));
    QVERIFY(m_rig->logger.start(Logger::FileChoice::Overwrite, 6, m_rig->logger.fileName()));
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
    QVERIFY(m_rig->logger.start(Logger::FileChoice::NoSave, 7, m_rig->logger.fileName()));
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
    m_rig->logger.chooseFile(path("first.log"));
    QVERIFY(!m_rig->logger.start(Logger::FileChoice::Overwrite, std::nullopt,
                                 m_rig->logger.fileName()));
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
    QVERIFY(m_rig->logger.start(Logger::FileChoice::NoSave, 3, m_rig->logger.fileName()));
    m_rig->logger.stop();
    m_rig->logger.chooseFile(path("second.log"));
    qint64 sizeWhenAsked = -1;
    m_rig->dialogs.onMessage = [&](const QString &) {
        sizeWhenAsked = QFileInfo(path("second.log")).size();
    };
    QVERIFY(
        m_rig->logger.start(Logger::FileChoice::Append, std::nullopt, m_rig->logger.fileName()));
    QCOMPARE(m_rig->dialogs.messageTexts(), QStringList{AppTexts::NoLogInterval});
    QVERIFY(sizeWhenAsked > 0); // the header is written before the question
    QVERIFY(m_rig->logger.isLogging());
    QCOMPARE(m_rig->logger.tmrLogger()->interval(), 10000);
}

void TestLogger::undecidedFileChoiceDoesNothing()
{
    m_rig->logger.chooseFile(path("undecided.log"));
    QVERIFY(!m_rig->logger.start(Logger::FileChoice::Undecided, 4, m_rig->logger.fileName()));
    QVERIFY(!QFile::exists(path("undecided.log")));
    QVERIFY(m_rig->dialogs.messages.isEmpty());
    QCOMPARE(m_rig->display.shown, 0);
    QCOMPARE(m_rig->logger.tmrLogger()->interval(), 0);
}

void TestLogger::stopKeepsIntervalAndClosesFile()
{
    m_rig->logger.chooseFile(path("stop.log"));
    QVERIFY(m_rig->logger.start(Logger::FileChoice::Overwrite, 5, m_rig->logger.fileName()));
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
    m_rig->logger.chooseFile(path("end.log"));
    QVERIFY(m_rig->logger.start(Logger::FileChoice::Overwrite, 7, m_rig->logger.fileName()));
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

    m_rig->logger.chooseFile(m_dir->filePath(name));
    QVERIFY(!m_rig->logger.start(Logger::FileChoice::Append, 6, m_rig->logger.fileName()));
    QCOMPARE(m_rig->dialogs.messages.size(), 1);
    const QString prefix = "Could not open log file " + m_rig->logger.fileName() + ": ";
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
    m_rig->logger.chooseFile(QStringLiteral("/dev/full"));
    QVERIFY(!m_rig->logger.start(Logger::FileChoice::Append, 6, m_rig->logger.fileName()));
    QCOMPARE(m_rig->dialogs.messageTexts(), QStringList{"Log file write failed: /dev/full: " +
                                                        QString::fromLocal8Bit(strerror(ENOSPC))});
    QVERIFY(!m_rig->logger.isLogging());
    QVERIFY(!m_rig->logger.isFileOpen());
    QVERIFY(!m_rig->logger.tmrLogger()->isActive());
    QVERIFY(!m_rig->display.logging);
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
    QVERIFY(
        m_rig->logger.start(static_cast<Logger::FileChoice>(choice), 7, m_rig->logger.fileName()));
    m_rig->logger.tick();
    m_rig->logger.stop();
    const QByteArray bytes = readAll(path("kept.log"));
    QCOMPARE(bytes.startsWith(oldRow), oldRowKept);
    QCOMPARE(bytes.count(oldRow), oldRowKept ? 1 : 0);
    QCOMPARE(rowsOf(path("kept.log")).size(), oldRowKept ? 2 : 1);
}

void TestLogger::diskFullMidRun()
{
    TinyDisk disk;
    const QString file =
        disk.mounted ? disk.dir.filePath(QStringLiteral("full.log")) : path("full.log");
    if (!disk.mounted) {
        // No mounting here: the write is cut short as a full disk cuts it.
        m_rig->logger.setWrite([](int handle, const char *data, qint64 size) -> qint64 {
            static int rows = 0;
            if (++rows <= 3)
                return LogWriter::writeToFile(handle, data, size);
            if (size > 10)
                return LogWriter::writeToFile(handle, data, size / 2);
            errno = ENOSPC;
            return -1;
        });
    }
    m_rig->logger.chooseFile(file);
    QVERIFY(m_rig->logger.start(Logger::FileChoice::Overwrite, 7, m_rig->logger.fileName()));
    m_rig->logger.tmrLogger()->stop(); // the ticks are the test's
    m_rig->logger.tick();
    m_rig->logger.tick();
    m_rig->logger.waitForRows();
    QCOMPARE(rowsOf(file).size(), 2);
    disk.fill();
    // Rows until the disk takes no more; each is whole or not there.
    for (int i = 0; i < 200 && m_rig->display.logging; ++i) {
        m_rig->rec.Therm1 = 20 + i;
        m_rig->logger.tick();
        m_rig->logger.waitForRows();
        QCoreApplication::processEvents();
    }
    QVERIFY(!m_rig->display.logging);
    nestedLoop(300);

    QCOMPARE(m_rig->dialogs.messageTexts(), QStringList{"Log file write failed: " + file + ": " +
                                                        QString::fromLocal8Bit(strerror(ENOSPC))});
    QVERIFY(!m_rig->logger.isLogging());
    QVERIFY(!m_rig->logger.isFileOpen());
    QVERIFY(!m_rig->logger.tmrLogger()->isActive());
    // What was written before stays whole: no half row where the disk filled.
    const QByteArray bytes = readAll(file);
    QVERIFY(bytes.endsWith("\r\n"));
    const QList<QStringList> rows = rowsOf(file);
    QVERIFY(rows.size() >= 2);
    for (const QStringList &r : rows)
        QCOMPARE(r.size(), 9);
}

void TestLogger::rowsKeepTheirOrderWithASlowSync()
{
    QList<int> synced;
    m_rig->logger.setSync([&synced](int handle, QString *reason) {
        QThread::msleep(120); // a busy disk
        synced << handle;
        return LogWriter::syncToDisk(handle, reason);
    });
    m_rig->logger.chooseFile(path("slow.log"));
    QVERIFY(m_rig->logger.start(Logger::FileChoice::Overwrite, 7, m_rig->logger.fileName()));
    m_rig->logger.tmrLogger()->stop();
    for (int i = 0; i < 5; ++i) {
        m_rig->rec.Therm1 = i;
        m_rig->logger.tick(); // returns before the row is on the disk
    }
    // The ticks did not wait for the syncs: the rows are still in flight.
    QVERIFY(rowsOf(path("slow.log")).size() < 5);
    m_rig->logger.stop(); // waits for them
    const QList<QStringList> rows = rowsOf(path("slow.log"));
    QCOMPARE(rows.size(), 5);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(rows[i][1], QString::number(i));
    QCOMPARE(synced.size(), 1 + 5); // the header and one per row
    QVERIFY(m_rig->dialogs.messages.isEmpty());
}

void TestLogger::failedSyncStopsLoggingOnce()
{
    int syncs = 0;
    m_rig->logger.setSync([&syncs](int, QString *reason) {
        if (++syncs < 3)
            return true;
        *reason = QStringLiteral("Input/output error");
        return false;
    });
    m_rig->logger.chooseFile(path("sync.log"));
    QVERIFY(m_rig->logger.start(Logger::FileChoice::Overwrite, 7, m_rig->logger.fileName()));
    m_rig->logger.tmrLogger()->stop();
    for (int i = 0; i < 4; ++i)
        m_rig->logger.tick();
    QTRY_VERIFY(!m_rig->display.logging);
    nestedLoop(100);
    QCOMPARE(m_rig->dialogs.messageTexts(),
             QStringList{"Log file write failed: " + path("sync.log") + ": Input/output error"});
    QVERIFY(!m_rig->logger.isLogging());
    QCOMPARE(syncs, 3); // nothing written after the failed row
}

void TestLogger::fileNoLongerAtItsName_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("reason");
    QTest::newRow("deleted") << "delete" << AppTexts::LogFileDeleted;
    QTest::newRow("renamed") << "rename" << QString::fromLocal8Bit(strerror(ENOENT));
    QTest::newRow("replaced") << "replace" << AppTexts::LogFileReplaced;
    QTest::newRow("folder removed") << "folder" << AppTexts::LogFileDeleted;
}

void TestLogger::fileNoLongerAtItsName()
{
    QFETCH(QString, how);
    QFETCH(QString, reason);
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("logs")));
    const QString file = path("logs/moved.log");
    m_rig->logger.chooseFile(file);
    QVERIFY(m_rig->logger.start(Logger::FileChoice::Overwrite, 7, m_rig->logger.fileName()));
    m_rig->logger.tmrLogger()->stop();
    m_rig->logger.tick();
    m_rig->logger.waitForRows();
    QCOMPARE(rowsOf(file).size(), 1);

    if (how == u"delete") {
        QVERIFY(QFile::remove(file));
    } else if (how == u"rename") {
        QVERIFY(QFile::rename(file, path("logs/elsewhere.log")));
    } else if (how == u"replace") {
        QVERIFY(QFile::rename(file, path("logs/old.log")));
        QFile other(file);
        QVERIFY(other.open(QIODevice::WriteOnly));
    } else {
        QVERIFY(QDir(path("logs")).removeRecursively());
    }
    m_rig->logger.tick();
    QTRY_VERIFY(!m_rig->display.logging);
    QCOMPARE(m_rig->dialogs.messageTexts(),
             QStringList{"Log file write failed: " + file + ": " + reason});
    QVERIFY(!m_rig->logger.isFileOpen());
}

void TestLogger::rowsGoOnWhilePollingBoxIsOpen()
{
    m_rig->logger.chooseFile(path("box.log"));
    QVERIFY(m_rig->logger.start(Logger::FileChoice::Overwrite, 7, m_rig->logger.fileName()));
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

QTEST_GUILESS_MAIN(TestLogger)
#include "tst_logger.moc"
