// SPDX-License-Identifier: GPL-3.0-or-later
// The calibration history: its chain and its damage, a record read back,
// --verify-history, what start-up tells of a broken chain, and a full disk.
#include "app/calibrationrecords.h"
#include "boxnotices.h"
#include "calibration/calibrationhistory.h"
#include "calibration/calibrationpayload.h"
#include "calrecords.h"
#include "calwindowfixture.h"
#include "fakeclock.h"
#include "fakeserialcomm.h"
#include "link/qtserialcomm.h"
#include "measure/textforms.h"
#include "modsimprocess.h"
#include "mqttbroker.h"
#include "mqttsubscriber.h"
#include "publish/publishoptions.h"
#include "realtime.h"
#include "settings/settings.h"
#include "tempsettings.h"
#include "testlocale.h"
#include "tinydisk.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageAuthenticationCode>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Most tests work on bytes or on one file and need no window. The command is run as a process of
// its own, and the tests of saving click through a calibration window on a fake serial line.
class TestCalHistory : public QObject
{
    Q_OBJECT

private slots:
    void chainShowsDamage_data();
    void chainShowsDamage();
    void saveAfterTornLineCutsItAndChainsOn();
    void recordReadsBackAsWritten();
    void keyedRecordKeepsItsHashAndCarriesAnHmac();
    void takeBackLeavesTheFileAsItWas();
    void verifyHistoryCommand_data();
    void verifyHistoryCommand();
    void verifyHistoryWitnesses_data();
    void verifyHistoryWitnesses();
    void saveWithTheStationsKey_data();
    void saveWithTheStationsKey();
    void startupTellsABrokenChainOnceAndEditedSettings();
    void fullDiskSavesNothing();

private:
    // One folder for the whole class; the tests keep apart by giving each history its own file
    // name.
    QTemporaryDir m_dir;
};

void TestCalHistory::chainShowsDamage_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("state"); // ChainCheck::State
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("brokenRecord");
    QTest::addColumn<QString>("reason"); // a part of it

    // Five sound records. Each row below is made from these bytes, so it differs from a good file
    // by its one damage.
    const QByteArray whole = writeHistory(m_dir.filePath(QStringLiteral("source.jsonl")));
    QVERIFY(!whole.isEmpty());
    const QList<QByteArray> lines = linesOf(whole);
    QCOMPARE(lines.size(), 5);
    // Works on a copy, so the rows do not build on each other. The hash in the line stays as it
    // was, which is what gives the edit away.
    const auto edited = [&](int index, const QByteArray &from, const QByteArray &to) {
        QList<QByteArray> l = lines;
        l[index].replace(from, to);
        return joined(l);
    };
    // The states go through the table as plain ints, as the column is declared.
    constexpr int Intact = int(ChainCheck::State::Intact);
    constexpr int Broken = int(ChainCheck::State::Broken);
    constexpr int Torn = int(ChainCheck::State::Torn);

    // The two numbers are the records that hold before the damage and the broken record, counted
    // from 1, with 0 for none. An edit at index 2 is thus 2 good records and record 3 broken.
    QTest::newRow("as written") << whole << Intact << 5 << 0 << QString();
    QTest::newRow("empty") << QByteArray() << Intact << 0 << 0 << QString();
    QTest::newRow("a slope edited")
        << edited(2, "\"slope\":4.4", "\"slope\":4.5") << Broken << 2 << 3 << "changed";
    QTest::newRow("the last record's operator edited")
        << edited(4, "\"user\":\"op4\"", "\"user\":\"op9\"") << Broken << 4 << 5 << "changed";
    QTest::newRow("a blank added inside a value")
        << edited(1, "\"station\":\"tank4\"", "\"station\":\"tank4 \"") << Broken << 1 << 2
        << "changed";
    // A line without a key ends in its hash, a quote and a brace. The last ten bytes are eight
    // digits and those two, so the line stays readable and only the hash is wrong.
    QTest::newRow("the hash edited") << edited(0, lines[0].right(10), QByteArray(8, 'f') + "\"}")
                                     << Broken << 0 << 1 << "changed";
    // The third line is now record 4. Its own hash still fits, but it names record 3 as the one
    // before it, which is gone.
    QTest::newRow("a record removed") << joined({lines[0], lines[1], lines[3], lines[4]}) << Broken
                                      << 2 << 3 << "does not follow record 2";
    // A first record has to name the genesis hash as its predecessor. Record 2 names record 1, so
    // the check knows that something stood in front.
    QTest::newRow("the first record removed")
        << joined(lines.mid(1)) << Broken << 0 << 1 << "records before it were removed";
    // The four lines left are a whole chain in themselves, so the state is Intact. A hash kept
    // elsewhere tells more, see --against in verifyHistoryWitnesses().
    QTest::newRow("the last record removed")
        << joined(lines.mid(0, 4)) << Intact << 4 << 0 << QString();
    // The third line names a record that does stand in the file, only further down. That makes the
    // reason reordered and not removed.
    QTest::newRow("two records swapped")
        << joined({lines[0], lines[1], lines[3], lines[2], lines[4]}) << Broken << 2 << 3
        << "reordered";
    // Valid JSON without the fields of a record. The check stops there: the sound line after it is
    // not counted.
    QTest::newRow("a line that is no record")
        << joined({lines[0], "{\"time\":\"2026-12-02\"}", lines[1]}) << Broken << 1 << 2
        << "not a record";
    QTest::newRow("an empty line")
        << joined({lines[0], "", lines[1]}) << Broken << 1 << 2 << "not a record";
    // kill -9 during a save: the line stops anywhere, even at its end.
    QTest::newRow("torn in the middle of the last line")
        << whole.left(whole.size() - 200) << Torn << 4 << 0 << "cut off while it was written";
    // All of the record's text is there and only the line end is missing. It still counts as torn,
    // since the line end is what closes a record.
    QTest::newRow("torn before the last line end")
        << whole.chopped(1) << Torn << 4 << 0 << "cut off while it was written";
    QTest::newRow("torn after one byte")
        << joined(lines.mid(0, 4)) + "{" << Torn << 4 << 0 << "has no line end";
}

void TestCalHistory::chainShowsDamage()
{
    QFETCH(QByteArray, bytes);
    // Works on the bytes alone, without a file.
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
    // Torn and broken have to read differently: one is a save that was interrupted, the other a
    // change to what was recorded.
    if (c.state == ChainCheck::State::Torn)
        QVERIFY2(report.contains(QStringLiteral("Not a change to the history")),
                 qPrintable(report));
}

void TestCalHistory::saveAfterTornLineCutsItAndChainsOn()
{
    const QString file = m_dir.filePath(QStringLiteral("torn.jsonl"));
    const QByteArray whole = writeHistory(file, 3);
    // The cut goes through the third record, which leaves two whole ones and a tail.
    QVERIFY(writeFile(file, whole.left(whole.size() - 100)));
    // A new run: nothing is known of the file but what it holds.
    CalibrationHistory history(file);
    // verify() only reads. The tail is still in the file after it, and the append below is what
    // takes it off.
    QCOMPARE(history.verify().state, ChainCheck::State::Torn);
    CalibrationRecord r = sampleRecord(7);
    QCOMPARE(history.append(r), std::nullopt);
    // The bytes cut off are kept for the caller, so that the loss can be told.
    QVERIFY(!history.lastCutTail().isEmpty());
    const ChainCheck c = history.verify();
    QCOMPARE(c.state, ChainCheck::State::Intact);
    // Two records survived the cut and one was appended. Had the tail stayed, the new record would
    // have been glued to it and the line unreadable.
    QCOMPARE(c.records, 3);
    QCOMPARE(history.load().records.constLast().user, QStringLiteral("op7"));
    // Appends of the same run go on from what it wrote last.
    CalibrationRecord next = sampleRecord(8);
    QCOMPARE(history.append(next), std::nullopt);
    // append() fills in the hashes of the record handed to it, so both ends of the link can be
    // compared without reading the file.
    QCOMPARE(next.previousHash, r.hash);
    QCOMPARE(history.verify().records, 4);
}

void TestCalHistory::recordReadsBackAsWritten()
{
    CalibrationRecord r = sampleRecord(2);
    r.fitSlopePercent = 100.25;
    // An absent value has to come back absent and not as 0, which would be a residual of its own.
    r.worstResidualPh = std::nullopt;
    r.limits.offsetWarnMv = 25;
    // Also sets r.hash, which is compared with the one read back below.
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
    // This record was never appended to a file, so its line names the genesis hash as its
    // predecessor.
    QCOMPARE(back->previousHash, genesisHash());
}

namespace {

// Long enough for the least length of 16 bytes that the key check asks for, as is the other key. A
// row with the other key thus fails by the HMAC and not by the length.
const QByteArray StationKey = "station key: 32 bytes of secret!";
const QByteArray OtherKey = "another key, not the station's..";

// The bytes a record's hash covers: its line up to the hash, closed.
QByteArray coveredBytes(const QByteArray &line)
{
    // Cutting at the hash drops everything after it, the HMAC included, so this serves lines with
    // and without a key. The brace makes the rest a whole object again.
    return line.left(line.indexOf(",\"sha256\":\"")) + '}';
}

} // namespace

void TestCalHistory::keyedRecordKeepsItsHashAndCarriesAnHmac()
{
    CalibrationRecord plain = sampleRecord(2);
    const QByteArray plainLine = recordLine(plain);
    // Without a key, a line is what it always was: the hash last.
    QVERIFY(!plainLine.contains("hmac"));
    QVERIFY(plainLine.endsWith(",\"sha256\":\"" + plain.hash + "\"}"));
    QCOMPARE(plain.hmac, QByteArray());

    CalibrationRecord keyed = sampleRecord(2);
    const QByteArray line = recordLine(keyed, StationKey);
    // The key has no part in the hash. Records with and without a key can therefore follow each
    // other in one chain.
    QCOMPARE(keyed.hash, plain.hash);
    // Without its closing quote and brace, the plain line is the beginning of the keyed one: the
    // HMAC is added behind the hash and moves nothing before it.
    QVERIFY(line.startsWith(plainLine.chopped(2)));
    // The HMAC covers the very bytes the hash covers.
    const QByteArray expected =
        QMessageAuthenticationCode::hash(coveredBytes(line), StationKey, QCryptographicHash::Sha256)
            .toHex();
    // Worked out here with Qt's own HMAC, so the test does not compare the code with itself.
    QCOMPARE(keyed.hmac, expected);
    QVERIFY(line.endsWith(",\"hmac_sha256\":\"" + expected + "\"}"));
    QVERIFY(!line.contains(StationKey));
    const std::optional<CalibrationRecord> back = parseRecordLine(line);
    QVERIFY(back);
    QCOMPARE(back->hash, plain.hash);
    QCOMPARE(back->hmac, expected);
    QCOMPARE(back->note, plain.note);
}

void TestCalHistory::takeBackLeavesTheFileAsItWas()
{
    const QString file = m_dir.filePath(QStringLiteral("takeback.jsonl"));
    const QByteArray before = writeHistory(file, 2);
    CalibrationHistory history(file);
    CalibrationRecord r = sampleRecord(5);
    QCOMPARE(history.append(r), std::nullopt);
    QCOMPARE(history.verify().records, 3);
    // An empty optional means the record was taken back; the second call below has to return an
    // error.
    QCOMPARE(history.takeBackLast(), std::nullopt);
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Byte for byte, not just the same number of records.
    QCOMPARE(f.readAll(), before);
    // Only the last append's record: never one before it.
    QVERIFY(history.takeBackLast());
    QCOMPARE(QFileInfo(file).size(), before.size());
    // The next record chains to the last one left, not to the one taken back.
    CalibrationRecord next = sampleRecord(6);
    QCOMPARE(history.append(next), std::nullopt);
    // The line ends in 64 hash digits, a quote and a brace: the last 66 bytes, of which the first
    // 64 are the hash.
    QCOMPARE(next.previousHash, linesOf(before)[1].right(66).left(64));
    QCOMPARE(history.verify().state, ChainCheck::State::Intact);
    QCOMPARE(history.verify().records, 3);
}

void TestCalHistory::verifyHistoryCommand_data()
{
    // The word is a marker that keeps the test from writing a file. Empty bytes are a different
    // case, a file that is there and holds nothing.
    QTest::addColumn<QByteArray>("bytes"); // "missing": no file
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");

    const QByteArray whole = writeHistory(m_dir.filePath(QStringLiteral("command.jsonl")), 3);
    QList<QByteArray> lines = linesOf(whole);
    // The exit codes a script can go by: 0 intact, 1 broken, 3 torn, 4 nothing there to check.
    // Code 2, for arguments or a key that were refused, comes in the witnesses' table.
    QTest::newRow("intact") << whole << 0 << "3 records, the chain intact.";
    // Record 3 follows record 1 here, so the break is reported at the second place in the file.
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
    // Where the program looks when no file is named: its own folder under XDG_DATA_HOME, which is
    // set to the temporary folder below.
    const QString file = data.filePath(QStringLiteral("qev/calibration-history.jsonl"));
    if (bytes != "missing") {
        QVERIFY(QDir().mkpath(data.filePath(QStringLiteral("qev"))));
        QVERIFY(writeFile(file, bytes));
    }
    QProcess qev;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    // Fixes the language and the encoding, as the expected texts are English and the output is
    // read as UTF-8.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // The command has to work on a console with no X display.
    env.remove(QStringLiteral("DISPLAY"));
    qev.setProcessEnvironment(env);
    qev.start(QStringLiteral(QEV_PATH), {QStringLiteral("--verify-history")});
    QVERIFY(qev.waitForFinished(60000));
    // After a crash the exit code means nothing, so this comes before it is compared.
    QCOMPARE(qev.exitStatus(), QProcess::NormalExit);
    QTEST(qev.exitCode(), "exitCode");
    const QString printed = QString::fromUtf8(qev.readAllStandardOutput());
    QFETCH(QString, out);
    QVERIFY2(printed.contains(file) && printed.contains(out) && printed.endsWith(u'\n'),
             qPrintable(printed));
    // Together with the line end checked above: exactly one line of output.
    QCOMPARE(printed.count(u'\n'), 1);
}

void TestCalHistory::verifyHistoryWitnesses_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("arguments"); // KEY: the key file
    QTest::addColumn<QByteArray>("key");        // the key file's bytes
    // The permission bits of the key file; 0 in the rows that write none.
    QTest::addColumn<int>("keyMode");
    QTest::addColumn<bool>("keyInSettings");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out"); // a part of standard output, or of standard error

    // The keys go with the records in order. A record beyond the end of the list, or with an empty
    // key, is written without an HMAC.
    const auto history = [this](const QString &name, int records, const QList<QByteArray> &keys) {
        return writeHistory(m_dir.filePath(name + QStringLiteral(".jsonl")), records, keys);
    };
    const QByteArray plain = history(QStringLiteral("plain"), 3, {});
    const QList<QByteArray> lines = linesOf(plain);
    // Only for lines without a key, where the hash stands last. A keyed line ends in its HMAC.
    const auto hashOf = [](const QByteArray &line) {
        return QString::fromLatin1(line.right(66).left(64));
    };
    const QString against = QStringLiteral("--against");
    const QString withKey = QStringLiteral("--history-key");
    const QString keyFile = QStringLiteral("KEY");

    QTest::newRow("against the last record")
        << plain << QStringList{against, hashOf(lines[2])} << QByteArray() << 0 << false << 0
        << QStringLiteral("Record 3 has the hash %1; 0 records came after it.")
               .arg(hashOf(lines[2]));
    // The case of the digits given does not matter; the answer prints them in small letters.
    QTest::newRow("against the first record, in capitals")
        << plain << QStringList{against, hashOf(lines[0]).toUpper()} << QByteArray() << 0 << false
        << 0
        << QStringLiteral("Record 1 has the hash %1; 2 records came after it.")
               .arg(hashOf(lines[0]));
    // Record 2 edited and every hash after it made anew: the chain is intact
    // again, but the hash published before the edit is in it no more.
    QList<QByteArray> rewritten = lines;
    {
        CalibrationRecord r = *parseRecordLine(lines[1]);
        r.newSlope = 4.2;
        // Writing the line makes the new hash and leaves it in r, from where the next record takes
        // it as its predecessor.
        rewritten[1] = recordLine(r);
        CalibrationRecord last = *parseRecordLine(lines[2]);
        // Without this, record 3 would still name the old hash and the chain would show the break
        // by itself.
        last.previousHash = r.hash;
        rewritten[2] = recordLine(last);
    }
    // The chain is called intact, yet the exit code is 1: a hash that was asked for and not found
    // is a failure too.
    QTest::newRow("against a history written anew")
        << joined(rewritten) << QStringList{against, hashOf(lines[2])} << QByteArray() << 0 << false
        << 1
        << QStringLiteral("3 records, the chain intact. No record has the hash %1")
               .arg(hashOf(lines[2]));
    QTest::newRow("against a hash of the part before a break")
        << joined({lines[0], rewritten[1], lines[2]}) << QStringList{against, hashOf(lines[0])}
        << QByteArray() << 0 << false << 1
        << QStringLiteral("Record 1 has the hash %1; 1 record came after it.")
               .arg(hashOf(lines[0]));
    // Four digits cannot be a SHA-256. That is a wrong argument, not a verdict on the history,
    // hence exit code 2.
    QTest::newRow("against no hash")
        << plain << QStringList{against, QStringLiteral("12ab")} << QByteArray() << 0 << false << 2
        << QStringLiteral("64 hexadecimal digits");

    const QList<QByteArray> allKeyed{StationKey, StationKey, StationKey};
    const QByteArray keyed = history(QStringLiteral("keyed"), 3, allKeyed);
    QTest::newRow("keyed, the station's key")
        << keyed << QStringList{withKey, keyFile} << StationKey << 0600 << false << 0
        << QStringLiteral("3 records, the chain intact. Records 1 to 3 carry an HMAC that "
                          "matches the key.");
    // No argument names the key here. The line end in the key file is not part of the key, and
    // mode 0400 is as good as 0600.
    QTest::newRow("keyed, the key the settings name")
        << keyed << QStringList{} << StationKey + '\n'
        << 0400 << true << 0
        << QStringLiteral("Records 1 to 3 carry an HMAC that matches the key.");
    // Without a key the hashes alone are checked. The output says that the HMACs were not, and the
    // exit code stays 0.
    QTest::newRow("keyed, no key") << keyed << QStringList{} << QByteArray() << 0 << false << 0
                                   << QStringLiteral("3 records carry an HMAC, not checked");
    // The hashes are right, so the break at record 1 comes from the HMAC alone.
    QTest::newRow("keyed, another key")
        << keyed << QStringList{withKey, keyFile} << OtherKey << 0600 << false << 1
        << QStringLiteral("record 1 is not as it was written: its HMAC does not match the key");
    // Whoever edits without the key can make the hashes anew, not the HMAC.
    QTest::newRow("keyed, the last record made anew with another key")
        << history(QStringLiteral("forged"), 3, {StationKey, StationKey, OtherKey})
        << QStringList{withKey, keyFile} << StationKey << 0600 << false << 1
        << QStringLiteral("record 3 is not as it was written: its HMAC does not match");
    // Only the first record gets a key. Once a record carries an HMAC, all after it have to, or
    // taking them off would go unnoticed.
    QTest::newRow("keyed, the HMACs taken off the last records")
        << history(QStringLiteral("stripped"), 3, {StationKey}) << QStringList{withKey, keyFile}
        << StationKey << 0600 << false << 1
        << QStringLiteral("record 2 is not as it was written: it carries no HMAC though record "
                          "1 before it does");
    // A station may begin with a key later on: records without an HMAC are accepted as long as
    // they stand before the first one that has it.
    QTest::newRow("records from before the key")
        << history(QStringLiteral("older"), 4, {{}, {}, StationKey, StationKey})
        << QStringList{withKey, keyFile} << StationKey << 0600 << false << 0
        << QStringLiteral("4 records, the chain intact. Records 3 to 4 carry an HMAC that "
                          "matches the key; the 2 records before were written without a key.");
    // The key itself would match. The file's mode alone has it refused, with exit code 2 and not
    // 1, as nothing was found wrong with the history.
    QTest::newRow("a key file others may read")
        << keyed << QStringList{withKey, keyFile} << StationKey << 0644 << false << 2
        << QStringLiteral("other accounts may read or write it (mode 0644): only the station's "
                          "account may, chmod 600");
    // The group's right to read is enough for a refusal, and a key file named in the settings is
    // held to the same rule as one given as an argument.
    QTest::newRow("the settings' key file, others may read")
        << keyed << QStringList{} << StationKey << 0640 << true << 2 << QStringLiteral("chmod 600");
    // The file has six bytes; the line end is taken off before they are counted.
    QTest::newRow("a key too short")
        << keyed << QStringList{withKey, keyFile} << QByteArray("short\n") << 0600 << false << 2
        << QStringLiteral("holds 5 bytes, fewer than 16");
}

void TestCalHistory::verifyHistoryWitnesses()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, key);
    QFETCH(int, keyMode);
    QFETCH(bool, keyInSettings);
    QTemporaryDir dir;
    // Another file than the program's own, given by name.
    const QString file = dir.filePath(QStringLiteral("copy of the history.jsonl"));
    QVERIFY(writeFile(file, bytes));
    const QString keyFile = dir.filePath(QStringLiteral("history.key"));
    if (!key.isEmpty()) {
        QVERIFY(writeFile(keyFile, key));
        // Set after writing, as the mode of a new file depends on the umask of whoever runs the
        // test.
        QCOMPARE(::chmod(QFile::encodeName(keyFile).constData(), mode_t(keyMode)), 0);
    }
    const QString config = dir.filePath(QStringLiteral("config"));
    if (keyInSettings) {
        // The very path QSettings looks up under XDG_CONFIG_HOME for this organization and
        // application, so the process started below finds the key file by itself.
        QSettings store(config + u'/' + Settings::Organization + u'/' + Settings::Application +
                            QStringLiteral(".conf"),
                        QSettings::IniFormat);
        store.setValue(SettingKeys::HistoryKeyFile.path(), keyFile);
        // Writes the file now: the other process reads it while this store is still open.
        store.sync();
        QCOMPARE(store.status(), QSettings::NoError);
    }
    // The temporary folder is known only here, so the rows carry KEY in place of the path. Options
    // and hashes do not contain that word.
    arguments.replaceInStrings(QStringLiteral("KEY"), keyFile);
    QProcess qev;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    // Set in every row, so that settings of the account running the test cannot bring in a key
    // file.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.remove(QStringLiteral("DISPLAY"));
    qev.setProcessEnvironment(env);
    qev.start(QStringLiteral(QEV_PATH),
              QStringList{QStringLiteral("--verify-history")} + arguments + QStringList{file});
    QVERIFY(qev.waitForFinished(60000));
    QCOMPARE(qev.exitStatus(), QProcess::NormalExit);
    const QString printed = QString::fromUtf8(qev.readAllStandardOutput());
    const QString errors = QString::fromUtf8(qev.readAllStandardError());
    QTEST(qev.exitCode(), "exitCode");
    QFETCH(QString, out);
    // A verdict goes to standard output and a refusal to standard error. The row does not say
    // which, so both are searched.
    QVERIFY2(printed.contains(out) || errors.contains(out), qPrintable(printed + errors));
    // With exit code 2 there is no verdict, so the form of the verdict line is checked for the
    // other codes only.
    if (qev.exitCode() != 2)
        QVERIFY2(printed.startsWith(file + u':') && printed.count(u'\n') == 1, qPrintable(printed));
    // Only the key file is ever named, never what it holds.
    if (!key.isEmpty())
        QVERIFY(!printed.contains(QString::fromLatin1(key.trimmed())) &&
                !errors.contains(QString::fromLatin1(key.trimmed())));
}

void TestCalHistory::saveWithTheStationsKey_data()
{
    QTest::addColumn<int>("keyMode");
    QTest::addColumn<QString>("refusal"); // empty: the save goes through
    QTest::newRow("readable by the station only") << 0600 << QString();
    QTest::newRow("readable by its group")
        << 0640 << QStringLiteral("other accounts may read or write it (mode 0640)");
    // Others may write but not read here. That is refused as well, as they could put a key of
    // their own in its place.
    QTest::newRow("writable by all") << 0602 << QStringLiteral("(mode 0602)");
}

void TestCalHistory::saveWithTheStationsKey()
{
    QFETCH(int, keyMode);
    QFETCH(QString, refusal);
    useLocale();
    TempSettings temp;
    const QString keyFile = temp.dir.filePath(QStringLiteral("history.key"));
    QVERIFY(writeFile(keyFile, StationKey + '\n'));
    QCOMPARE(::chmod(QFile::encodeName(keyFile).constData(), mode_t(keyMode)), 0);
    {
        // Saved and closed before the window is built, which then finds the key file in the stored
        // settings.
        Settings settings;
        settings.setValue(SettingKeys::HistoryKeyFile, keyFile);
        QCOMPARE(settings.save(), std::nullopt);
    }
    const QString file = temp.dir.filePath(QStringLiteral("keyed.jsonl"));
    // Two records without a key. They show that a refused save leaves the file alone, and that a
    // first keyed record may follow them.
    const QByteArray older = writeHistory(file, 2);
    CalibrationHistory history(file);
    FakeClock clock;
    CalWindowFixture<FakeSerialComm> f;
    // Has to come before the save, which writes its record to this history with the time of this
    // clock.
    f.session.setHistory(&history, &clock);
    QSignalSpy recorded(&f.session, &CalibrationSession::recorded);
    f.open();
    // Differs from the start-up offset, so the store shows whether this save got through.
    f.child<QLineEdit>("txtOffset")->setText(QStringLiteral("2.6"));
    QTest::mouseClick(f.child<QPushButton>("Command1"), Qt::LeftButton);
    QFile h(file);
    QVERIFY(h.open(QIODevice::ReadOnly));
    const QByteArray bytes = h.readAll();
    QVERIFY(!bytes.contains(StationKey));
    // A refused key stops the whole save: no signal, no new record and no setting changed. The
    // operator gets one message that names the file and the remedy.
    if (!refusal.isEmpty()) {
        QCOMPARE(recorded.size(), 0);
        QCOMPARE(f.dialogs.messages.size(), 1);
        const QString text = f.dialogs.messages[0].text;
        QVERIFY2(text.startsWith(QStringLiteral("The calibration was not saved: the calibration "
                                                "history key %1 is refused")
                                     .arg(keyFile)) &&
                     text.contains(refusal) && text.contains(QStringLiteral("chmod 600")),
                 qPrintable(text));
        QVERIFY(!text.contains(QString::fromLatin1(StationKey)));
        QCOMPARE(bytes, older);
        // Nothing stored an offset before, so there is none at all and not an old one.
        QCOMPARE(f.store.stored(CalibrationStore::OffsetKey), std::nullopt);
        return;
    }
    QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.recorded()));
    QCOMPARE(recorded.size(), 1);
    const ChainCheck c = verifyChain(bytes, ChainWitness{StationKey, {}});
    QCOMPARE(c.state, ChainCheck::State::Intact);
    QCOMPARE(c.records, 3);
    // Of the three records only the new one carries an HMAC, and firstSigned counts from 1.
    QCOMPARE(c.signedRecords, 1);
    QCOMPARE(c.firstSigned, 3);
    // The same bytes fail with another key, which shows that the HMAC was made with the station's
    // key.
    QCOMPARE(verifyChain(bytes, ChainWitness{OtherKey, {}}).state, ChainCheck::State::Broken);
    QCOMPARE(f.store.stored(CalibrationStore::OffsetKey), numberToText(2.6));
}

void TestCalHistory::startupTellsABrokenChainOnceAndEditedSettings()
{
    useLocale();
    TempSettings temp;
    const QString file = temp.dir.filePath(QStringLiteral("broken.jsonl"));
    const QList<QByteArray> lines = linesOf(writeHistory(file, 3));
    // Record 3 now follows record 1, which breaks the chain at the second record.
    QVERIFY(writeFile(file, joined({lines[0], lines[2]})));
    FakeClock clock;
    CalWindowFixture<FakeSerialComm> f;
    RecordingPresenter presenter;
    Notices notices(&presenter);
    CalibrationRecords records(f.session, f.rec, f.store, clock, notices, file);
    // Checks the chain and compares the settings with the last record, in that order. The notices
    // below are read by their place.
    records.start(nullptr);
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
    // Opening the window and saving must not repeat the notices; the count stays at 2.
    QTest::mouseClick(f.child<QPushButton>("Command1"), Qt::LeftButton);
    QCOMPARE(presenter.presented.size(), 2);
    const CalibrationHistory::Contents c = records.history().load();
    // load() gives the records behind the break as well: the two left and the new one. A broken
    // chain does not stop the station from recording.
    QCOMPARE(c.records.size(), 3);
    QCOMPARE(c.check.state, ChainCheck::State::Broken);
    QCOMPARE(c.records.constLast().electrode, QStringLiteral("180312"));
    // The new record is linked to the one right before it. It adds no second break and does not
    // mend the first.
    QCOMPARE(c.records.constLast().previousHash, c.records[1].hash);
}

void TestCalHistory::fullDiskSavesNothing()
{
    useLocale();
    // A small disk of its own that the test can fill. Where it cannot be mounted the test is
    // skipped and says why.
    TinyDisk disk;
    if (!disk.mounted())
        QSKIP(TinyDisk::whyNot());
    TempSettings temp;
    // Only the history is on the small disk. The settings lie elsewhere and could be written, so
    // it is the failed history that has to hold them back.
    const QString file = disk.filePath(QStringLiteral("history.jsonl"));
    CalibrationHistory history(file);
    FakeClock clock;
    CalWindowFixture<FakeSerialComm> f;
    f.session.setHistory(&history, &clock);
    QSignalSpy recorded(&f.session, &CalibrationSession::recorded);
    f.open();
    // A first save with room to spare. It gives the file and the settings a known state to compare
    // with.
    QTest::mouseClick(f.child<QPushButton>("Command1"), Qt::LeftButton);
    QCOMPARE(recorded.size(), 1);
    // Read in a function of its own, so the file is closed again before the disk is filled.
    const QByteArray before = [&] {
        QFile h(file);
        return h.open(QIODevice::ReadOnly) ? h.readAll() : QByteArray();
    }();
    disk.fill();
    // Longer than what is left of the file's last page.
    f.child<QLineEdit>("txtNote")->setText(QString(5000, u'n'));
    // A new offset, or the store would look the same whether the save failed or not.
    f.child<QLineEdit>("txtOffset")->setText(QStringLiteral("2.6"));
    QTest::mouseClick(f.child<QPushButton>("Command1"), Qt::LeftButton);
    // Still the one signal from the first save.
    QCOMPARE(recorded.size(), 1);
    QCOMPARE(f.dialogs.messages.size(), 1);
    QVERIFY2(f.dialogs.messages[0].text.startsWith(QStringLiteral("The calibration was not saved")),
             qPrintable(f.dialogs.messages[0].text));
    // Neither the history nor the settings took it.
    QFile h(file);
    QVERIFY(h.open(QIODevice::ReadOnly));
    // The same bytes as before: no part of the long line may stay behind, or the next check would
    // find the history torn.
    QCOMPARE(h.readAll(), before);
    // The value of the first save and not 2.6. Settings and history have to tell the same
    // calibration.
    QCOMPARE(f.store.stored(CalibrationStore::OffsetKey), QStringLiteral("2.5777"));
    // No half-finished copy of the settings may be left beside the real file.
    QVERIFY(!QFile::exists(Settings().fileName() + QStringLiteral(".saving")));
    disk.unfill();
}

QTEST_MAIN(TestCalHistory)
#include "tst_calhistory.moc"
