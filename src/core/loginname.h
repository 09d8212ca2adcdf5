// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Who runs the program, for what records a person: the alarm journal's
// "who", the calibration record's user. The system's account name first, not
// an environment variable anyone can set in passing; USER, LOGNAME and then
// USERNAME only where the system gives no name.
QString loginName();
