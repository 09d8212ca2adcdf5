// SPDX-License-Identifier: GPL-3.0-or-later
// The one way records reach the disk: whole or not at all, synced, the reason
// told. On a real full disk where one can be mounted, through the write and
// sync seams where a fault cannot be had otherwise.
#include "core/durableappend.h"
#include "tinydisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

QByteArray record(int i, int size)
{
    QByteArray r = QByteArray::number(i).rightJustified(6, '0') + ':';
    r += QByteArray(size - r.size() - 1, char('a' + i % 26));
    return r + '\n';
}

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

Q_DECLARE_METATYPE(DurableAppend::Fault)

class TestDurableAppend : public QObject
{
    Q_OBJECT
private slots:
    void appendsAfterWhatIsThere();
    void fullDiskKeepsOnlyWholeRecords();
    void shortWriteIsTakenBack_data();
    void shortWriteIsTakenBack();
    void failedSyncTakesTheRecordBack();
    void replaceFileWholeOrNotAtAll_data();
    void replaceFileWholeOrNotAtAll();
    void readOnlyDiskRefusesOpening();
};

void TestDurableAppend::appendsAfterWhatIsThere()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old\n");
    }
    int syncs = 0;
    DurableAppend f;
    f.setSync([&syncs](int handle, QString *reason) {
        ++syncs;
        return DurableAppend::syncToDisk(handle, reason);
    });
    QString reason;
    QVERIFY(f.open(path, DurableAppend::Mode::Append, &reason));
    QVERIFY(f.append("one\n", &reason));
    QVERIFY(f.appendUnsynced("two\n", &reason));
    QCOMPARE(syncs, 1);
    QVERIFY(f.sync(&reason));
    QCOMPARE(syncs, 2);
    QCOMPARE(readAll(path), QByteArray("old\none\ntwo\n"));
    // Cut back to a length, synced: a torn tail taken off.
    QVERIFY(f.truncate(8, &reason));
    QCOMPARE(syncs, 3);
    QVERIFY(f.append("three\n", &reason));
    QCOMPARE(readAll(path), QByteArray("old\none\nthree\n"));
    f.close();

    QVERIFY(f.open(path, DurableAppend::Mode::Truncate, &reason));
    QVERIFY(f.append("new\n", &reason));
    QCOMPARE(readAll(path), QByteArray("new\n"));
    QCOMPARE(f.fault(), DurableAppend::Fault::None);
}

void TestDurableAppend::fullDiskKeepsOnlyWholeRecords()
{
    TinyDisk disk;
    if (!disk.mounted())
        QSKIP(TinyDisk::whyNot());
    const QString path = disk.filePath(QStringLiteral("records"));
    DurableAppend f;
    QString reason;
    QVERIFY(f.open(path, DurableAppend::Mode::Append, &reason));
    QVERIFY(f.append(record(0, 700), &reason));
    disk.fill();
    // The file's last page takes a few more; the record that crosses into
    // the next page is cut short by the system, and taken back.
    int kept = 1;
    while (f.append(record(kept, 700), &reason))
        ++kept;
    QVERIFY(kept >= 2 && kept <= 6);
    QCOMPARE(f.fault(), DurableAppend::Fault::DiskFull);
    QCOMPARE(reason, systemText(ENOSPC));
    QCOMPARE(QFileInfo(path).size(), kept * 700);
    // Nothing changed by the failure: a smaller record fits where the
    // failed one began.
    QVERIFY(f.append(record(99, 20), &reason));
    QByteArray expected;
    for (int i = 0; i < kept; ++i)
        expected += record(i, 700);
    QCOMPARE(readAll(path), expected + record(99, 20));
}

void TestDurableAppend::shortWriteIsTakenBack_data()
{
    QTest::addColumn<int>("error"); // after half the record; 0: the system takes nothing
    QTest::addColumn<DurableAppend::Fault>("fault");
    QTest::addColumn<QString>("reason");
    QTest::newRow("then nothing") << 0 << DurableAppend::Fault::DiskFull << systemText(ENOSPC);
    QTest::newRow("then no space")
        << ENOSPC << DurableAppend::Fault::DiskFull << systemText(ENOSPC);
    QTest::newRow("then over the quota")
        << EDQUOT << DurableAppend::Fault::DiskFull << systemText(EDQUOT);
    QTest::newRow("then an I/O error") << EIO << DurableAppend::Fault::Other << systemText(EIO);
}

void TestDurableAppend::shortWriteIsTakenBack()
{
    QFETCH(int, error);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f"));
    DurableAppend f;
    QString reason;
    QVERIFY(f.open(path, DurableAppend::Mode::Append, &reason));
    QVERIFY(f.append("kept\n", &reason));
    int calls = 0;
    f.setWrite([&calls, error](int handle, const char *data, qint64 size) -> qint64 {
        if (++calls == 1)
            return DurableAppend::writeToFile(handle, data, size / 2);
        if (error == 0)
            return 0;
        errno = error;
        return -1;
    });
    QVERIFY(!f.append("a record cut in half\n", &reason));
    QTEST(f.fault(), "fault");
    QTEST(reason, "reason");
    QCOMPARE(readAll(path), QByteArray("kept\n"));
    f.setWrite(&DurableAppend::writeToFile);
    QVERIFY(f.append("next\n", &reason));
    QCOMPARE(readAll(path), QByteArray("kept\nnext\n"));
}

void TestDurableAppend::failedSyncTakesTheRecordBack()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f"));
    DurableAppend f;
    QString reason;
    QVERIFY(f.open(path, DurableAppend::Mode::Append, &reason));
    QVERIFY(f.append("kept\n", &reason));
    f.setSync([](int, QString *why) {
        *why = QStringLiteral("Input/output error");
        return false;
    });
    // Written but not known to be on the disk: the caller counts it lost,
    // so it must not turn up later.
    QVERIFY(!f.append("not synced\n", &reason));
    QCOMPARE(reason, QStringLiteral("Input/output error"));
    QCOMPARE(f.fault(), DurableAppend::Fault::Other);
    QCOMPARE(readAll(path), QByteArray("kept\n"));
}

void TestDurableAppend::replaceFileWholeOrNotAtAll_data()
{
    QTest::addColumn<bool>("full");
    QTest::newRow("room") << false;
    QTest::newRow("full disk") << true;
}

void TestDurableAppend::replaceFileWholeOrNotAtAll()
{
    QFETCH(bool, full);
    TinyDisk disk;
    if (!disk.mounted())
        QSKIP(TinyDisk::whyNot());
    const QString path = disk.filePath(QStringLiteral("cursor"));
    QString reason;
    QVERIFY(DurableAppend::replaceFile(path, "7 1234 5\n", &reason));
    if (full)
        disk.fill();
    DurableAppend::Fault fault = DurableAppend::Fault::Other;
    QCOMPARE(DurableAppend::replaceFile(path, "8 0 0\n", &reason, &fault), !full);
    // The old one whole, or the new one whole; never an empty or half file,
    // and nothing left beside it.
    QCOMPARE(readAll(path), full ? QByteArray("7 1234 5\n") : QByteArray("8 0 0\n"));
    QCOMPARE(fault, full ? DurableAppend::Fault::DiskFull : DurableAppend::Fault::None);
    if (full)
        QCOMPARE(reason, systemText(ENOSPC));
    QCOMPARE(QDir(disk.path()).entryList({QStringLiteral("cursor*")}),
             QStringList{QStringLiteral("cursor")});
}

void TestDurableAppend::readOnlyDiskRefusesOpening()
{
    TinyDisk disk;
    if (!disk.mounted())
        QSKIP(TinyDisk::whyNot());
    QVERIFY(disk.remountReadOnly());
    DurableAppend f;
    QString reason;
    QVERIFY(!f.open(disk.filePath(QStringLiteral("f")), DurableAppend::Mode::Append, &reason));
    QCOMPARE(reason, systemText(EROFS));
    QVERIFY(
        !DurableAppend::replaceFile(disk.filePath(QStringLiteral("cursor")), "1 0 0\n", &reason));
    QCOMPARE(reason, systemText(EROFS));
}

QTEST_GUILESS_MAIN(TestDurableAppend)
#include "tst_durableappend.moc"
