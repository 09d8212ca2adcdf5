// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "measure/trendcsv.h"

#include <QFile>
#include <QString>
#include <cmath>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// Whether no running program holds the trend file any more (its writer
// ends on its own thread after the program's end), or there is none.
inline bool trendFileReleased(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

// What a point is once kept and read back: its time to the millisecond, its
// value to a float's precision, a gap a gap.
inline bool sameKept(const TrendPoint &a, const TrendPoint &b)
{
    if (std::llround(a.time * 1000) != std::llround(b.time * 1000))
        return false;
    if (std::isnan(a.value) || std::isnan(b.value))
        return std::isnan(a.value) && std::isnan(b.value);
    return float(a.value) == float(b.value);
}

// Empty when the series are the same as kept, else where they first differ.
inline QString keptDifference(const TrendSeries &got, const TrendSeries &want)
{
    for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i)
        if (!sameKept(got[i], want[i]))
            return QStringLiteral("point %1: (%2, %3) where (%4, %5) was shown")
                .arg(i)
                .arg(got[i].time, 0, 'f', 3)
                .arg(got[i].value)
                .arg(want[i].time, 0, 'f', 3)
                .arg(want[i].value);
    if (got.size() != want.size())
        return QStringLiteral("%1 points where %2 were shown").arg(got.size()).arg(want.size());
    return {};
}
