// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "trendring.h"

#include <optional>

// The ring file's record, as trendring.h lays it out; for the ring alone.

inline constexpr qint64 CheckedRecordBytes = 28; // what the record's checksum covers

// CRC-32 (the zip one), continued from crc.
quint32 trendCrc32(const uchar *data, qint64 size, quint32 crc = 0);
// A tick's record at its place in the whole sequence of records.
void encodeTrendTick(const TrendTick &t, quint64 sequence, uchar *out);
// Nothing when the record does not check at that place.
std::optional<TrendTick> decodeTrendTick(const uchar *in, quint64 sequence);
