// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How long a test waits for what only real time brings (a tick of the read
// timer, a reply from the module simulator). A QTRY_* wait ends as soon as
// its condition holds, so the margin costs nothing on a quiet machine; it is
// there for a busy 2-core one, where a whole polling cycle can be held back
// for seconds.
inline constexpr int RealTimeMarginMs = 60000;
