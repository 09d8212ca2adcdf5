// SPDX-License-Identifier: GPL-3.0-or-later
#include "alarmdefinitiontext.h"

#include "measure/csvitems.h"

namespace {
QString seconds(std::chrono::seconds s)
{
    // A bare count with no unit: a delay of two minutes is written as 120.
    return QString::number(s.count());
}
} // namespace

QString definitionText(const LimitDefinition &d)
{
    // One arg() call fills all the places in a single pass, so inserted text is never itself read
    // as a place marker.
    return QStringLiteral("limit=%1 deadband=%2 on-delay=%3 off-delay=%4 priority=%5 latching=%6")
        .arg(CsvItems::numberItem(d.value), CsvItems::numberItem(d.deadband), seconds(d.onDelay),
             seconds(d.offDelay), AlarmNames::priorityName(d.priority),
             d.latching ? QStringLiteral("yes") : QStringLiteral("no"));
}

QString definitionText(const SystemDefinition &d)
{
    // No off-delay is written: a system alarm has none, and the engine takes it as zero.
    return QStringLiteral("enabled=%1 on-delay=%2 priority=%3")
        .arg(d.enabled ? QStringLiteral("yes") : QStringLiteral("no"), seconds(d.onDelay),
             AlarmNames::priorityName(d.priority));
}
