// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "calibrationrecord.h"

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

// One record as one line of the history file (without the line end), with
// previousHash in it and its hash computed; record.hash is set, and with a
// key record.hmac too.
QByteArray recordLine(CalibrationRecord &record, QByteArrayView key = {});
// A line read back; nothing when it is no record.
std::optional<CalibrationRecord> parseRecordLine(const QByteArray &line);
