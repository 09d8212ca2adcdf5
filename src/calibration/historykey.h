// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <variant>

// The station's key for the calibration history's HMACs: the bytes of a file
// only the station's account may read, so that whoever can edit the history
// but not read that file cannot write records that pass as the station's.
// The key is never written anywhere else, logged or shown; only its file is
// named.
namespace HistoryKey {

// Shorter than this, a key is guessed sooner than the records are forged by hand.
inline constexpr qsizetype ShortestKey = 16;
// A key file is a few dozen bytes; a larger one is some other file.
inline constexpr qsizetype LongestKey = 4096;

// The key in the file (its last line end left off), or why it is refused in
// words for the operator: not there, not a plain file, readable or writable
// by another account than the one running (mode other than 0600 or 0400),
// owned by another account, empty, too short or too long.
std::variant<QByteArray, QString> read(const QString &fileName);

} // namespace HistoryKey
