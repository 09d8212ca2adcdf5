// SPDX-License-Identifier: GPL-3.0-or-later
// A trend record's bytes, and the checksum of records and header.
#include "trendrecord.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {
// Turns one plot tick into the ring file's 32 bytes and back, and computes the checksum that
// guards them. Encoding packs times, kinds and values first and adds the sum last, with the
// record's sequence number mixed in; decoding recomputes that sum before it reads a field. The
// table is built at compile time and serves records and header alike.
constexpr std::array<quint32, 256> crcTable()
{
    std::array<quint32, 256> table{};
    for (quint32 i = 0; i < 256; ++i) {
        quint32 c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}
} // namespace

quint32 trendCrc32(const uchar *data, qint64 size, quint32 crc)
{
    static constexpr auto table = crcTable();
    // Undone by the complement at the end, so a result passed back in as crc goes on where it
    // stopped, and zero bytes of data give crc back unchanged.
    crc = ~crc;
    for (qint64 i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFFu] ^ (crc >> 8);
    return ~crc;
}

namespace {
// A record checks only at its own place: one left from the lap before, where
// a newer one should be, does not.
quint32 recordCrc(quint64 sequence, const uchar *record)
{
    uchar seq[8];
    qToLittleEndian(sequence, seq);
    return trendCrc32(record, CheckedRecordBytes, trendCrc32(seq, sizeof seq));
}
} // namespace

void encodeTrendTick(const TrendTick &t, quint64 sequence, uchar *out)
{
    qint64 base = std::numeric_limits<qint64>::max();
    for (std::size_t i = 0; i < 3; ++i)
        if (t.kind[i] != TrendTick::Kind::None)
            base = std::min(base, t.ms[i]);
    if (base == std::numeric_limits<qint64>::max())
        base = 0;
    qToLittleEndian(base, out);
    quint8 kinds = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const bool present = t.kind[i] != TrendTick::Kind::None;
        // Times of 1000, 1250 and 1900 ms give base 1000 and offsets 0, 250 and 900; an offset
        // past 65535 ms is stored as 65535.
        const qint64 after = present ? std::clamp<qint64>(t.ms[i] - base, 0, 0xFFFF) : 0;
        qToLittleEndian(static_cast<quint16>(after), out + 8 + 2 * i);
        // Point, Gap and None in that order pack to 1 + 2 * 4 + 0 = 9.
        kinds |= static_cast<quint8>(static_cast<quint8>(t.kind[i]) << (2 * i));
        float v = 0;
        if (t.kind[i] == TrendTick::Kind::Point)
            v = t.value[i];
        else if (t.kind[i] == TrendTick::Kind::Gap)
            v = std::numeric_limits<float>::quiet_NaN();
        quint32 bits;
        std::memcpy(&bits, &v, sizeof bits);
        qToLittleEndian(bits, out + 16 + 4 * i);
    }
    out[14] = kinds;
    out[15] = 0;
    // Last, because the sum covers all 28 bytes before it, the spare one too.
    qToLittleEndian(recordCrc(sequence, out), out + CheckedRecordBytes);
}

// Nothing when the record does not check.
std::optional<TrendTick> decodeTrendTick(const uchar *in, quint64 sequence)
{
    if (qFromLittleEndian<quint32>(in + CheckedRecordBytes) != recordCrc(sequence, in))
        return std::nullopt;
    TrendTick t;
    const qint64 base = qFromLittleEndian<qint64>(in);
    for (std::size_t i = 0; i < 3; ++i) {
        const quint8 kind = (in[14] >> (2 * i)) & 3u;
        // Two bits can also hold 3, which is no Kind.
        if (kind > 2)
            return std::nullopt;
        t.kind[i] = static_cast<TrendTick::Kind>(kind);
        t.ms[i] = base + qFromLittleEndian<quint16>(in + 8 + 2 * i);
        const quint32 bits = qFromLittleEndian<quint32>(in + 16 + 4 * i);
        std::memcpy(&t.value[i], &bits, sizeof bits);
    }
    return t;
}
