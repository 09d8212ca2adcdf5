// SPDX-License-Identifier: GPL-3.0-or-later
#include "historychain.h"

#include <QCryptographicHash>

namespace HistoryLine {

QByteArray sha256Hex(QByteArrayView bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

bool isHex(QByteArrayView hex)
{
    if (hex.size() != HashHexSize)
        return false;
    for (char c : hex) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

std::optional<LineParts> splitLine(QByteArrayView line)
{
    if (line.size() < PrefixSize + SuffixSize || !line.startsWith(PrevOpen) ||
        line.sliced(PrevOpen.size() + HashHexSize, PrevClose.size()) != PrevClose ||
        !line.endsWith(HashClose) ||
        line.sliced(line.size() - SuffixSize, HashOpen.size()) != HashOpen)
        return std::nullopt;
    LineParts p;
    p.previous = line.sliced(PrevOpen.size(), HashHexSize);
    p.hash = line.sliced(line.size() - HashClose.size() - HashHexSize, HashHexSize);
    p.bodyWithoutBrace = line.first(line.size() - SuffixSize);
    if (!isHex(p.previous) || !isHex(p.hash))
        return std::nullopt;
    return p;
}

} // namespace HistoryLine

using namespace HistoryLine;

namespace {

QByteArray bodyHash(QByteArrayView bodyWithoutBrace)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(bodyWithoutBrace);
    h.addData(QByteArrayView("}"));
    return h.result().toHex();
}

} // namespace

QByteArray genesisHash()
{
    return QByteArray(HashHexSize, '0');
}

ChainCheck verifyChain(const QByteArray &bytes)
{
    ChainCheck c;
    c.lastHash = genesisHash();
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', at);
        if (end < 0) {
            // Every record is written with its line end in one piece; a last
            // line without one was cut off as it was written.
            c.state = ChainCheck::State::Torn;
            c.reason = QStringLiteral("the last line (%1 bytes) has no line end: it was cut off "
                                      "while it was written")
                           .arg(bytes.size() - at);
            return c;
        }
        const QByteArrayView line(bytes.constData() + at, end - at);
        const int number = c.records + 1;
        const std::optional<LineParts> parts = splitLine(line);
        const auto broken = [&](const QString &why) {
            c.state = ChainCheck::State::Broken;
            c.brokenRecord = number;
            c.reason = why;
            return c;
        };
        if (!parts)
            return broken(QStringLiteral("it is not a record as the program writes them"));
        if (bodyHash(parts->bodyWithoutBrace) != parts->hash)
            return broken(QStringLiteral("its contents do not match its hash: it was changed"));
        if (parts->previous != c.lastHash)
            return broken(number == 1 ? QStringLiteral("it is not the first record: records "
                                                       "before it were removed")
                                      : QStringLiteral("it does not follow record %1: a record "
                                                       "was removed or records were reordered")
                                            .arg(number - 1));
        c.lastHash = parts->hash.toByteArray();
        ++c.records;
        at = end + 1;
        c.intactBytes = at;
    }
    return c;
}

QString chainReport(const ChainCheck &check, const QString &fileName)
{
    switch (check.state) {
    case ChainCheck::State::Intact:
        if (check.missing)
            return QStringLiteral("No calibration history at %1.").arg(fileName);
        if (check.empty)
            return QStringLiteral("%1: the file is empty: no calibration history (it was "
                                  "emptied, or made by something else than a save).")
                .arg(fileName);
        return QStringLiteral("%1: %2 records, the chain intact.").arg(fileName).arg(check.records);
    case ChainCheck::State::Torn:
        return QStringLiteral("%1: %2 records, the chain intact; %3 (the program was killed or "
                              "the power failed during a save). Not a change to the history: "
                              "the next save removes the torn line.")
            .arg(fileName)
            .arg(check.records)
            .arg(check.reason);
    case ChainCheck::State::Broken:
        return QStringLiteral("%1: record %2 is not as it was written: %3. The %4 records before "
                              "it chain intact.")
            .arg(fileName)
            .arg(check.brokenRecord)
            .arg(check.reason)
            .arg(check.records);
    case ChainCheck::State::Unreadable:
        break;
    }
    return QStringLiteral("%1 cannot be read: %2.").arg(fileName, check.reason);
}
