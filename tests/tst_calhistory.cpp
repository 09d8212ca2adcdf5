// SPDX-License-Identifier: GPL-3.0-or-later
// The calibration history: its chain and its damage, a record read back,
// --verify-history, what start-up tells of a broken chain, and a full disk.
#include "app/calibrationaudit.h"
#include "boxnotices.h"
#include "calibration/calibrationhistory.h"
#include "calrecords.h"
#include "calwindowfixture.h"
#include "fakeclock.h"
#include "fakeserialcomm.h"
#include "link/qtserialcomm.h"
#include "measure/textforms.h"
#include "modsimprocess.h"
#include "mqttbroker.h"
#include "mqttsubscriber.h"
#include "calibration/calibrationpayload.h"
#include "publish/publishoptions.h"
#include "realtime.h"
#include "settings/settings.h"
#include "tempsettings.h"
#include "testlocale.h"
#include "tinydisk.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestCalHistory : public QObject
{
    Q_OBJECT

private slots:
    void chainShowsDamage_data();
    void chainShowsDamage();
    void saveAfterTornLineCutsItAndChainsOn();
    void recordReadsBackAsWritten();
    void verifyHistoryCommand_data();
    void verifyHistoryCommand();
    void startupTellsABrokenChainOnceAndEditedSettings();
    void fullDiskSavesNothing();

private:
    QTemporaryDir m_dir;
};

void TestCalHistory::chainShowsDamage_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("state"); // ChainCheck::State
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("brokenRecord");
    QTest::addColumn<QString>("reason"); // a part of it

    const QByteArray whole = writeHistory(m_dir.filePath(QStringLiteral("source.jsonl")));
    QVERIFY(!whole.isEmpty());
    const QList<QByteArray> lines = linesOf(whole);
    QCOMPARE(lines.size(), 5);
    const auto edited = [&](int index, const QByteArray &from, const QByteArray &to) {
        QList<QByteArray> l = lines;
        l[index].replace(from, to);
        return joined(l);
    };
    constexpr int Intact = int(ChainCheck::State::Intact);
    constexpr int Broken = int(ChainCheck::State::Broken);
    constexpr int Torn = int(ChainCheck::State::Torn);

    QTest::newRow("as written") << whole << Intact << 5 << 0 << QString();
    QTest::newRow("empty") << QByteArray() << Intact << 0 << 0 << QString();
    QTest::newRow("a slope edited")
        << edited(2, "\"slope\":4.4", "\"slope\":4.5") << Broken << 2 << 3 << "changed";
    QTest::newRow("the last record's operator edited")
        << edited(4, "\"user\":\"op4\"", "\"user\":\"op9\"") << Broken << 4 << 5 << "changed";
    QTest::newRow("a blank added inside a value")
        << edited(1, "\"station\":\"tank4\"", "\"station\":\"tank4 \"") << Broken << 1 << 2
        << "changed";
    QTest::newRow("the hash edited") << edited(0, lines[0].right(10), QByteArray(8, 'f') + "\"}")
                                     << Broken << 0 << 1 << "changed";
    QTest::newRow("a record removed") << joined({lines[0], lines[1], lines[3], lines[4]}) << Broken
                                      << 2 << 3 << "does not follow record 2";
    QTest::newRow("the first record removed")
        << joined(lines.mid(1)) << Broken << 0 << 1 << "records before it were removed";
    QTest::newRow("the last record removed")
        << joined(lines.mid(0, 4)) << Intact << 4 << 0 << QString();
    QTest::newRow("two records swapped")
        << joined({lines[0], lines[1], lines[3], lines[2], lines[4]}) << Broken << 2 << 3
        << "reordered";
    QTest::newRow("a line that is no record")
        << joined({lines[0], "{\"time\":\"2026-12-02\"}", lines[1]}) << Broken << 1 << 2
        << "not a record";
    QTest::newRow("an empty line")
        << joined({lines[0], "", lines[1]}) << Broken << 1 << 2 << "not a record";
    // kill -9 during a save: the line stops anywhere, even at its end.
    QTest::newRow("torn in the middle of the last line")
        << whole.left(whole.size() - 200) << Torn << 4 << 0 << "cut off while it was written";
    QTest::newRow("torn before the last line end")
        << whole.chopped(1) << Torn << 4 << 0 << "cut off while it was written";
    QTest::newRow("torn after one byte")
        << joined(lines.mid(0, 4)) + "{" << Torn << 4 << 0 << "has no line end";
}

void TestCalHistory::chainShowsDamage()
{
    QFETCH(QByteArray, bytes);
    const ChainCheck c = verifyChain(bytes);
    QTEST(int(c.state), "state");
    QTEST(c.records, "records");
    QTEST(c.brokenRecord, "brokenRecord");
    QFETCH(QString, reason);
    QVERIFY2(c.reason.contains(reason), qPrintable(c.reason));
    // The report names the record and never calls a torn line a change.
    const QString report = chainReport(c, QStringLiteral("h.jsonl"));
    if (c.state == ChainCheck::State::Broken)
        QVERIFY2(report.contains(
                     QStringLiteral("record %1 is not as it was written").arg(c.brokenRecord)),
                 qPrintable(report));
    if (c.state == ChainCheck::State::Torn)
        QVERIFY2(report.contains(QStringLiteral("Not a change to the history")),
                 qPrintable(report));
}

void TestCalHistory::saveAfterTornLineCutsItAndChainsOn()
{
    const QString file = m_dir.filePath(QStringLiteral("torn.jsonl"));
    const QByteArray whole = writeHistory(file, 3);
    QVERIFY(writeFile(file, whole.left(whole.size() - 100)));
    // A new run: nothing is known of the file but what it holds.
    CalibrationHistory history(file);
    QCOMPARE(history.verify().state, ChainCheck::State::Torn);
    CalibrationRecord r = sampleRecord(7);
    QCOMPARE(history.append(r), std::nullopt);
    QVERIFY(!history.lastCutTail().isEmpty());
    const ChainCheck c = history.verify();
    QCOMPARE(c.state, ChainCheck::State::Intact);
    QCOMPARE(c.records, 3);
    QCOMPARE(history.load().records.constLast().user, QStringLiteral("op7"));
    // Appends of the same run go on from what it wrote last.
    CalibrationRecord next = sampleRecord(8);
    QCOMPARE(history.append(next), std::nullopt);
    QCOMPARE(next.previousHash, r.hash);
    QCOMPARE(history.verify().records, 4);
}

void TestCalHistory::recordReadsBackAsWritten()
{
    CalibrationRecord r = sampleRecord(2);
    r.fitSlopePercent = 100.25;
    r.worstResidualPh = std::nullopt;
    r.limits.offsetWarnMv = 25;
    const QByteArray line = recordLine(r);
    const std::optional<CalibrationRecord> back = parseRecordLine(line);
    QVERIFY(back);
    QCOMPARE(back->time, r.time);
    QCOMPARE(back->note, r.note);
    QCOMPARE(back->electrode, r.electrode);
    QCOMPARE(back->newOffset, r.newOffset);
    QCOMPARE(back->points.size(), 2);
    QCOMPARE(back->points[1].temperatureSource, QStringLiteral("temperature field"));
    QCOMPARE(back->points[1].spanMv, 0.25);
    QCOMPARE(back->fitSlopePercent, std::optional<double>(100.25));
    QCOMPARE(back->worstResidualPh, std::nullopt);
    QVERIFY(back->asFound);
    QCOMPARE(back->asFound->errorPh, 0.083);
    QCOMPARE(back->limits.offsetWarnMv, 25.0);
    QCOMPARE(back->hash, r.hash);
    QCOMPARE(back->previousHash, genesisHash());
}

void TestCalHistory::verifyHistoryCommand_data()
{
    QTest::addColumn<QByteArray>("bytes"); // "missing": no file
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");

    const QByteArray whole = writeHistory(m_dir.filePath(QStringLiteral("command.jsonl")), 3);
    QList<QByteArray> lines = linesOf(whole);
    QTest::newRow("intact") << whole << 0 << "3 records, the chain intact.";
    QTest::newRow("removed") << joined({lines[0], lines[2]}) << 1
                             << "record 2 is not as it was written";
    QTest::newRow("torn") << whole.chopped(30) << 3 << "the last line";
    QTest::newRow("missing") << QByteArray("missing") << 4 << "No calibration history at";
    // A history emptied by hand is not one that holds nothing to be checked.
    QTest::newRow("empty") << QByteArray() << 4 << "the file is empty";
}

void TestCalHistory::verifyHistoryCommand()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir data;
    const QString file = data.filePath(QStringLiteral("qev/calibration-history.jsonl"));
    if (bytes != "missing") {
        QVERIFY(QDir().mkpath(data.filePath(QStringLiteral("qev"))));
        QVERIFY(writeFile(file, bytes));
    }
    QProcess qev;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.remove(QStringLiteral("DISPLAY"));
    qev.setProcessEnvironment(env);
    qev.start(QStringLiteral(QEV_PATH), {QStringLiteral("--verify-history")});
    QVERIFY(qev.waitForFinished(60000));
    QCOMPARE(qev.exitStatus(), QProcess::NormalExit);
    QTEST(qev.exitCode(), "exitCode");
    const QString printed = QString::fromUtf8(qev.readAllStandardOutput());
    QFETCH(QString, out);
    QVERIFY2(printed.contains(file) && printed.contains(out) && printed.endsWith(u'\n'),
             qPrintable(printed));
    QCOMPARE(printed.count(u'\n'), 1);
}

void TestCalHistory::startupTellsABrokenChainOnceAndEditedSettings()
{
    useLocale();
    TempSettings temp;
    const QString file = temp.dir.filePath(QStringLiteral("broken.jsonl"));
    const QList<QByteArray> lines = linesOf(writeHistory(file, 3));
    QVERIFY(writeFile(file, joined({lines[0], lines[2]})));
    FakeClock clock;
    CalWindowFixture<FakeSerialComm> f;
    RecordingPresenter presenter;
    Notices notices(&presenter);
    CalibrationAudit audit(f.session, f.rec, f.store, clock, notices, file);
    audit.start(nullptr);
    // The settings hold the start-up calibration, the history's last record another.
    QCOMPARE(presenter.presented.size(), 2);
    QVERIFY2(presenter.texts()[0].contains(QStringLiteral("record 2 is not as it was written")),
             qPrintable(presenter.texts()[0]));
    QVERIFY2(presenter.texts()[1].contains(QStringLiteral("offset 2.5777, slope 4.5427, S/N "
                                                          "180312) than the last one in the "
                                                          "calibration history (offset 2.602")),
             qPrintable(presenter.texts()[1]));
    // A save goes on from the last record, and tells nothing again.
    f.open();
    QTest::mouseClick(f.child<QPushButton>("Command1"), Qt::LeftButton);
    QCOMPARE(presenter.presented.size(), 2);
    const CalibrationHistory::Contents c = audit.history().load();
    QCOMPARE(c.records.size(), 3);
    QCOMPARE(c.check.state, ChainCheck::State::Broken);
    QCOMPARE(c.records.constLast().electrode, QStringLiteral("180312"));
    QCOMPARE(c.records.constLast().previousHash, c.records[1].hash);
}

void TestCalHistory::fullDiskSavesNothing()
{
    useLocale();
    TinyDisk disk;
    if (!disk.mounted())
        QSKIP(TinyDisk::whyNot());
    TempSettings temp;
    const QString file = disk.filePath(QStringLiteral("history.jsonl"));
    CalibrationHistory history(file);
    FakeClock clock;
    CalWindowFixture<FakeSerialComm> f;
    f.session.setHistory(&history, &clock);
    QSignalSpy recorded(&f.session, &CalibrationSession::recorded);
    f.open();
    QTest::mouseClick(f.child<QPushButton>("Command1"), Qt::LeftButton);
    QCOMPARE(recorded.size(), 1);
    const QByteArray before = [&] {
        QFile h(file);
        return h.open(QIODevice::ReadOnly) ? h.readAll() : QByteArray();
    }();
    disk.fill();
    // Longer than what is left of the file's last page.
    f.child<QLineEdit>("txtNote")->setText(QString(5000, u'n'));
    f.child<QLineEdit>("txtOffset")->setText(QStringLiteral("2.6"));
    QTest::mouseClick(f.child<QPushButton>("Command1"), Qt::LeftButton);
    QCOMPARE(recorded.size(), 1);
    QCOMPARE(f.dialogs.messages.size(), 1);
    QVERIFY2(f.dialogs.messages[0].text.startsWith(QStringLiteral("The calibration was not saved")),
             qPrintable(f.dialogs.messages[0].text));
    // Neither the history nor the settings took it.
    QFile h(file);
    QVERIFY(h.open(QIODevice::ReadOnly));
    QCOMPARE(h.readAll(), before);
    QCOMPARE(f.store.stored(CalibrationStore::OffsetKey), QStringLiteral("2.5777"));
    disk.unfill();
}

QTEST_MAIN(TestCalHistory)
#include "tst_calhistory.moc"
