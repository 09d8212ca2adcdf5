// SPDX-License-Identifier: GPL-3.0-or-later
// The calibration history's check and append under arbitrary file bytes
// (the whole input is the file). Whatever the bytes, the check must end and
// agree with itself however the file is read (whole, from the end, record by
// record); a record appended must leave everything before the file's last
// whole line as it was and, to a chain that was intact or torn, chain on so
// that the chain is intact with one record more. A wrong result aborts with
// its reason, as a crash would.

#include "calibration/calibrationhistory.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "calibration history: %s\n", what);
        std::abort();
    }
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

CalibrationRecord appended()
{
    CalibrationRecord r;
    r.time = QDateTime(QDate(2027, 2, 3), QTime(10, 0), Qt::UTC);
    r.station = QStringLiteral("tank1");
    r.user = QStringLiteral("fuzz");
    r.electrode = QStringLiteral("SN-1");
    r.newOffset = 2.6;
    r.newSlope = 4.4;
    r.calDate = QStringLiteral("2027-02-03");
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    static const QString file = dir.filePath(QStringLiteral("history.jsonl"));
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    check(writeFile(file, bytes), "cannot write the input");

    const ChainCheck c = verifyChain(bytes);
    check(c.records >= 0 && c.intactBytes >= 0 && c.intactBytes <= bytes.size(),
          "the intact part is not inside the file");
    check(c.intactBytes == 0 || bytes.at(c.intactBytes - 1) == '\n',
          "the intact part does not end at a line end");
    check(bytes.left(c.intactBytes).count('\n') == c.records, "records miscounted");
    check(c.lastHash.size() == genesisHash().size(), "the last hash is no hash");
    check((c.state == ChainCheck::State::Broken) == (c.brokenRecord > 0),
          "a broken record without a break");
    check(c.state != ChainCheck::State::Broken || c.brokenRecord == c.records + 1,
          "the break is not after the intact records");
    check(!chainReport(c, file).isEmpty(), "no report");

    const CalibrationHistory history(file);
    const ChainCheck fromFile = history.verify();
    check(fromFile.state == c.state && fromFile.records == c.records &&
              fromFile.intactBytes == c.intactBytes && fromFile.lastHash == c.lastHash,
          "the file's check differs from the bytes'");
    const CalibrationHistory::Contents contents = history.load();
    const CalibrationHistory::Latest latest = history.latest(QStringLiteral("SN-1"));
    check(latest.check.state == c.state, "the check from the end differs");
    check(latest.last.has_value() == !contents.records.isEmpty(),
          "the last record from the end is not the last record read");
    if (latest.last)
        check(latest.last->hash == contents.records.constLast().hash,
              "the last record from the end is another record");
    const CalibrationRecord *lastOfElectrode = nullptr;
    for (const CalibrationRecord &r : contents.records) {
        if (r.electrode == QLatin1String("SN-1"))
            lastOfElectrode = &r;
    }
    check(latest.lastOfElectrode.has_value() == (lastOfElectrode != nullptr) &&
              (!lastOfElectrode || latest.lastOfElectrode->hash == lastOfElectrode->hash),
          "the electrode's last record from the end is another record");

    CalibrationHistory writer(file);
    CalibrationRecord r = appended();
    check(!writer.append(r).has_value(), "the append failed");
    const QByteArray after = readAll(file);
    const qsizetype whole = bytes.lastIndexOf('\n') + 1;
    check(after.startsWith(bytes.left(whole)), "the append changed what was written before");
    check(after.endsWith('\n'), "the append left no line end");
    if (c.state == ChainCheck::State::Intact || c.state == ChainCheck::State::Torn) {
        check(r.previousHash == c.lastHash, "the record does not follow the last intact one");
        const ChainCheck now = verifyChain(after);
        check(now.state == ChainCheck::State::Intact && now.records == c.records + 1 &&
                  now.lastHash == r.hash,
              "the chain appended to is not intact");
    }
    return 0;
}
