// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QLabel;
class QStatusBar;

// The status bar's calibration due text, a label of its own at the right.
QLabel *addCalibrationDueLabel(QStatusBar *bar);
// The text, red once the calibration is due.
void showCalibrationDue(QLabel *label, const QString &text, bool due);
