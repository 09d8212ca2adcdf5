// SPDX-License-Identifier: GPL-3.0-or-later
// The logger when its file fails: a file that cannot be opened, a header that
// cannot be written, a disk that fills mid-run, a sync that fails, and a file
// no longer at its name.
#include "core/apptexts.h"
#include "csvline.h"
#include "loggerrig.h"
#include "logging/logformat.h"
#include "testlocale.h"
#include "tinydisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

// Puts the logger through file failures and checks that logging ends with one message naming the
// file and the reason, with the file closed and the timer stopped. Each test gets a new folder and
// rig, chooses a file, starts through the rig's commands and calls tick() itself. Failures at the
// start make start() return false, while row failures come later from the writer, so those tests
// run the event loop until the display says logging is off. The write and sync steps can be
// replaced, which makes a failure occur at a chosen call.
class TestLogFailures : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useLocale(); } // read-outs and reasons as written here
    void init();
    void cleanup();
    void unopenableFile_data();
    void unopenableFile();
    void headerWriteFailure();
    void diskFullMidRun();
    void failedSyncStopsLoggingOnce();
    void fileNoLongerAtItsName_data();
    void fileNoLongerAtItsName();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<LoggerFileRig> m_rig;
    QString path(const char *name) const { return m_dir->filePath(QLatin1String(name)); }
};

void TestLogFailures::init()
{
    // The default locale is set before the rig exists, so everything the rig builds sees it;
    // cleanup puts the C locale back.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    m_dir = std::make_unique<QTemporaryDir>();
    m_rig = std::make_unique<LoggerFileRig>();
}

void TestLogFailures::cleanup()
{
    // The rig goes before the folder, so the logger has finished with its file when the folder is
    // removed.
    m_rig.reset();
    m_dir.reset();
    QLocale::setDefault(QLocale::c());
}

void TestLogFailures::unopenableFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("no such folder") << "missing/x.log";
    QTest::newRow("a folder") << "folder";
    if (::geteuid() != 0) // root writes to read-only files
        QTest::newRow("read-only file") << "readonly.log";
}

void TestLogFailures::unopenableFile()
{
    QFETCH(QString, name);
    // All the obstacles are made for each row, and the row's name picks one. The "missing" folder
    // is the one deliberately not created.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder")));
    QFile ro(path("readonly.log"));
    QVERIFY(ro.open(QIODevice::WriteOnly));
    ro.close();
    // The file is created empty first and loses its write permission only afterwards, since it
    // could not be created by a plain open otherwise.
    QVERIFY(ro.setPermissions(QFileDevice::ReadOwner));

    m_rig->logger.chooseFile(m_dir->filePath(name));
    QVERIFY(!m_rig->commands.start(Logger::FileChoice::Append, 6));
    QCOMPARE(m_rig->dialogs.messages.size(), 1);
    // The text after the prefix comes from the system and differs by row, so it is only required
    // not to be empty.
    const QString prefix = "Could not open log file " + m_rig->logger.fileName() + ": ";
    QVERIFY2(m_rig->dialogs.messages[0].text.startsWith(prefix),
             qPrintable(m_rig->dialogs.messages[0].text));
    QVERIFY(m_rig->dialogs.messages[0].text.size() > prefix.size());
    QCOMPARE(m_rig->dialogs.messages[0].title, AppTexts::AppTitle);
    QVERIFY(!m_rig->logger.isLogging());
    QVERIFY(!m_rig->logger.tmrLogger()->isActive());
    QCOMPARE(m_rig->display.shown, 0);
    QVERIFY(m_rig->display.panel1.isEmpty());
    // An empty file shows that the failed start left no header behind.
    QCOMPARE(QFileInfo(path("readonly.log")).size(), 0);
}

void TestLogFailures::headerWriteFailure()
{
    // On Linux this device opens normally but fails every write with ENOSPC. The start therefore
    // gets past opening and fails at the header, a different path from a file that cannot be
    // opened.
    m_rig->logger.chooseFile(QStringLiteral("/dev/full"));
    QVERIFY(!m_rig->commands.start(Logger::FileChoice::Append, 6));
    QCOMPARE(m_rig->dialogs.messageTexts(), QStringList{"Log file write failed: /dev/full: " +
                                                        QString::fromLocal8Bit(strerror(ENOSPC))});
    QVERIFY(!m_rig->logger.isLogging());
    QVERIFY(!m_rig->logger.isFileOpen());
    QVERIFY(!m_rig->logger.tmrLogger()->isActive());
    QVERIFY(!m_rig->display.logging);
}

void TestLogFailures::diskFullMidRun()
{
    TinyDisk disk;
    const QString file =
        disk.mounted() ? disk.filePath(QStringLiteral("full.log")) : path("full.log");
    if (!disk.mounted()) {
        // No mounting here: the write is cut short as a full disk cuts it.
        // This run's count: the writer may outlive the test function.
        auto rows = std::make_shared<int>(0);
        // The first three writes pass: the header and the two rows below. After that a write
        // longer than 10 bytes is half done and a shorter one fails. A 40-byte row, with its rest
        // retried, gets 20 and then 10 bytes out before the last 10 fail, leaving 30 bytes of a
        // broken row that must not stay in the file.
        m_rig->logger.setWrite([rows](int handle, const char *data, qint64 size) -> qint64 {
            if (++*rows <= 3)
                return LogWriter::writeToFile(handle, data, size);
            if (size > 10)
                return LogWriter::writeToFile(handle, data, size / 2);
            // The logger's message is expected to carry the text for this error, so errno has to
            // be set before the failure is returned.
            errno = ENOSPC;
            return -1;
        });
    }
    m_rig->logger.chooseFile(file);
    QVERIFY(m_rig->commands.start(Logger::FileChoice::Overwrite, 7));
    m_rig->logger.tmrLogger()->stop(); // the ticks are the test's
    m_rig->logger.tick();
    m_rig->logger.tick();
    // Rows are written behind the ticks, so the file can be counted only after this wait.
    m_rig->logger.waitForRows();
    QCOMPARE(rowsOf(file).size(), 2);
    // The disk is filled only after two rows are known to be written, which gives the later checks
    // something that must survive.
    if (disk.mounted())
        disk.fill();
    // Rows until the disk takes no more; each is whole or not there.
    for (int i = 0; i < 200 && m_rig->display.logging; ++i) {
        m_rig->rec.Therm1 = 20 + i;
        m_rig->logger.tick();
        m_rig->logger.waitForRows();
        // Lets a failure from the writer reach the display, whose flag ends the loop.
        QCoreApplication::processEvents();
    }
    QVERIFY(!m_rig->display.logging);
    // Leaves time for a second message to turn up; the comparison below accepts exactly one.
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
    // The two rows from before the disk filled must still be there; how many more fitted depends
    // on the disk.
    QVERIFY(rows.size() >= 2);
    for (const QStringList &r : rows)
        QCOMPARE(r.size(), 9);
}

void TestLogFailures::failedSyncStopsLoggingOnce()
{
    int syncs = 0;
    // The first sync is the header's and the second is the first row's, so the failure falls on
    // the second row. The text put in reason is what the message must end with.
    m_rig->logger.setSync([&syncs](int, QString *reason) {
        if (++syncs < 3)
            return true;
        *reason = QStringLiteral("Input/output error");
        return false;
    });
    m_rig->logger.chooseFile(path("sync.log"));
    QVERIFY(m_rig->commands.start(Logger::FileChoice::Overwrite, 7));
    m_rig->logger.tmrLogger()->stop();
    // Four ticks are made without waiting, so rows may already be queued behind the one that
    // fails. Those must be dropped, which the count of 3 at the end proves.
    for (int i = 0; i < 4; ++i)
        m_rig->logger.tick();
    QTRY_VERIFY(!m_rig->display.logging);
    nestedLoop(100);
    QCOMPARE(m_rig->dialogs.messageTexts(),
             QStringList{"Log file write failed: " + path("sync.log") + ": Input/output error"});
    QVERIFY(!m_rig->logger.isLogging());
    QCOMPARE(syncs, 3); // nothing written after the failed row
}

void TestLogFailures::fileNoLongerAtItsName_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("reason");
    QTest::newRow("deleted") << "delete" << AppTexts::LogFileDeleted;
    // A renamed file still exists, so it gets the system's "not found" reason for the name instead
    // of the text for a deleted file.
    QTest::newRow("renamed") << "rename" << QString::fromLocal8Bit(strerror(ENOENT));
    QTest::newRow("replaced") << "replace" << AppTexts::LogFileReplaced;
    QTest::newRow("folder removed") << "folder" << AppTexts::LogFileDeleted;
}

void TestLogFailures::fileNoLongerAtItsName()
{
    QFETCH(QString, how);
    QFETCH(QString, reason);
    // The log sits in a folder of its own, so one row can remove that folder while the test's main
    // folder stays.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("logs")));
    const QString file = path("logs/moved.log");
    m_rig->logger.chooseFile(file);
    QVERIFY(m_rig->commands.start(Logger::FileChoice::Overwrite, 7));
    m_rig->logger.tmrLogger()->stop();
    m_rig->logger.tick();
    m_rig->logger.waitForRows();
    // One good row comes first, so the failure can only come from what is done to the file next.
    QCOMPARE(rowsOf(file).size(), 1);

    if (how == u"delete") {
        // On Unix an open file can be deleted or renamed and still takes writes through its
        // handle. A successful write therefore does not show that the log is still at its name.
        QVERIFY(QFile::remove(file));
    } else if (how == u"rename") {
        QVERIFY(QFile::rename(file, path("logs/elsewhere.log")));
    } else if (how == u"replace") {
        // The name exists again afterwards but belongs to another, empty file, so checking that
        // the name exists would not be enough.
        QVERIFY(QFile::rename(file, path("logs/old.log")));
        QFile other(file);
        QVERIFY(other.open(QIODevice::WriteOnly));
    } else {
        QVERIFY(QDir(path("logs")).removeRecursively());
    }
    // The loss is noticed with the next row, not at the moment it happens.
    m_rig->logger.tick();
    QTRY_VERIFY(!m_rig->display.logging);
    QCOMPARE(m_rig->dialogs.messageTexts(),
             QStringList{"Log file write failed: " + file + ": " + reason});
    QVERIFY(!m_rig->logger.isFileOpen());
}

QTEST_GUILESS_MAIN(TestLogFailures)
#include "tst_logfailures.moc"
