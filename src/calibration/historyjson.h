// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "calibrationrecord.h"

#include <QByteArray>
#include <optional>

// One record as one line of the history file (without the line end), with
// previousHash in it and its hash computed; record.hash is set.
QByteArray recordLine(CalibrationRecord &record);
// A line read back; nothing when it is no record.
std::optional<CalibrationRecord> parseRecordLine(const QByteArray &line);
