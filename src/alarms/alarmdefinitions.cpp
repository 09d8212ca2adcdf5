// SPDX-License-Identifier: GPL-3.0-or-later
#include "alarmdefinitions.h"

#include "core/enumnames.h"

#include <QCoreApplication>
#include <algorithm>
#include <array>
#include <cmath>

using namespace std::chrono_literals;

namespace {
// Limit and priority names are read in any case (a definition written by
// hand says "hh" or "High"); a condition's name is a key and read exactly.
constexpr auto LimitNames = enumNames<AlarmLimit>(
    {{AlarmLimit::HH, "HH"}, {AlarmLimit::H, "H"}, {AlarmLimit::L, "L"}, {AlarmLimit::LL, "LL"}});
constexpr auto PriorityNames = enumNames<AlarmPriority>({{AlarmPriority::High, "high"},
                                                         {AlarmPriority::Medium, "medium"},
                                                         {AlarmPriority::Low, "low"}});
// These names are also the tags of the system alarms in the alarm file, as in [alarm.comm], so
// renaming one makes files that use the old name fail alarmFileFault().
constexpr auto ConditionNames =
    enumNames<SystemCondition>({{SystemCondition::CommFault, "comm"},
                                {SystemCondition::Stale, "stale"},
                                {SystemCondition::LineLost, "line_lost"},
                                {SystemCondition::LogStopped, "log_stopped"},
                                {SystemCondition::PublishDropping, "publish_dropping"},
                                {SystemCondition::JournalFailed, "journal_failed"},
                                {SystemCondition::CalibrationDue, "calibration_due"},
                                {SystemCondition::Frozen, "frozen"}});
// Stops the build when a value is added to the enum and its count but not to the table.
static_assert(LimitNames.size() == AlarmLimitCount);
static_assert(ConditionNames.size() == SystemConditionCount);
// 86400 seconds, a figure the messages in validate() spell out by hand; change them together.
constexpr auto MaxDelay = std::chrono::seconds(24h);

// Tells which way is inward: down from a high limit, up from a low one.
bool isHigh(AlarmLimit l)
{
    return l == AlarmLimit::HH || l == AlarmLimit::H;
}

QString tr(const char *text)
{
    return QCoreApplication::translate("AlarmDefinitions", text);
}
} // namespace

QList<SystemDefinition> AlarmDefinitions::defaultSystem()
{
    // A module that misses one reply is common on a long line; five seconds
    // of silence is a fault worth a look. A connector that wobbles drops the
    // line for a moment: three seconds gone is a line lost.
    return {
        {SystemCondition::CommFault, true, 5s, AlarmPriority::High},
        {SystemCondition::Stale, true, 0s, AlarmPriority::Medium},
        {SystemCondition::LineLost, true, 3s, AlarmPriority::High},
        {SystemCondition::LogStopped, true, 0s, AlarmPriority::Medium},
        {SystemCondition::PublishDropping, true, 0s, AlarmPriority::Low},
        {SystemCondition::JournalFailed, true, 0s, AlarmPriority::High},
        {SystemCondition::CalibrationDue, true, 0s, AlarmPriority::Low},
        {SystemCondition::Frozen, true, 0s, AlarmPriority::Medium},
    };
}

// The pointer leads into the list itself and holds only until the list is changed or destroyed.
// With duplicates the first row wins, as it does in validate().
const LimitDefinition *AlarmDefinitions::find(Quantity quantity, AlarmLimit limit) const
{
    for (const LimitDefinition &d : limits) {
        if (d.quantity == quantity && d.limit == limit)
            return &d;
    }
    return nullptr;
}

namespace AlarmNames {
QString limitName(AlarmLimit limit)
{
    return LimitNames.nameOf(limit);
}
std::optional<AlarmLimit> limitFromName(const QString &name)
{
    // Any case passes here; keysOfTag() adds its own test because group names in the file must be
    // in lower case.
    return LimitNames.valueOf(name, Qt::CaseInsensitive);
}
QString priorityName(AlarmPriority priority)
{
    return PriorityNames.nameOf(priority);
}
std::optional<AlarmPriority> priorityFromName(const QString &name)
{
    return PriorityNames.valueOf(name, Qt::CaseInsensitive);
}
QString conditionName(SystemCondition condition)
{
    return ConditionNames.nameOf(condition);
}
std::optional<SystemCondition> conditionFromName(const QString &name)
{
    return ConditionNames.valueOf(name, Qt::CaseSensitive);
}
std::optional<Quantity> quantityFromKey(const QString &key)
{
    // The key of a quantity that cannot carry an alarm gives nothing, just like an unknown key.
    // Case counts.
    for (const QuantitySpec &s : Quantities) {
        if (s.alarmable && key == QLatin1String(s.alarmKey))
            return s.quantity;
    }
    return std::nullopt;
}
} // namespace AlarmNames

double defaultDeadband(Quantity quantity)
{
    return quantitySpec(quantity).defaultDeadband;
}

// Works in two passes. The first notes which row holds each limit and reports rows that cannot
// stand; the second compares the remaining rows through that table, so their order in the list
// does not matter. Faults are collected rather than ending the check, and an empty list means that
// none was found.
QList<DefinitionError> validate(const AlarmDefinitions &definitions)
{
    QList<DefinitionError> errors;
    const QList<LimitDefinition> &limits = definitions.limits;
    const auto add = [&errors](int row, const char *field, const QString &message) {
        errors.append({row, std::nullopt, QString::fromLatin1(field), message});
    };
    // The first row of each quantity and side; a second one is the fault.
    std::array<std::array<int, AlarmLimitCount>, QuantityCount> rowOf{};
    // Zero is a valid row, so "not set" needs -1; the braces above would leave every place
    // pointing at row 0.
    for (auto &q : rowOf)
        q.fill(-1);
    for (int row = 0; row < limits.size(); ++row) {
        const LimitDefinition &d = limits[row];
        const QuantitySpec &spec = quantitySpec(d.quantity);
        if (!spec.alarmable) {
            add(row, "quantity",
                tr("No alarm can be set on %1.").arg(QString::fromUtf8(spec.dashboardName)));
            continue;
        }
        // A reference, so that the assignment below writes into the table.
        int &first = rowOf[static_cast<std::size_t>(d.quantity)][static_cast<std::size_t>(d.limit)];
        // The repeated row never enters the table, so the second pass skips it: its value,
        // deadband and delays are not looked at while the first row stands.
        if (first >= 0) {
            add(row, "limit",
                tr("%1 has a second %2 limit; each limit is set once.")
                    .arg(QString::fromUtf8(spec.alarmName), AlarmNames::limitName(d.limit)));
            continue;
        }
        first = row;
    }

    for (int row = 0; row < limits.size(); ++row) {
        const LimitDefinition &d = limits[row];
        const QuantitySpec &spec = quantitySpec(d.quantity);
        // Leaves out the rows the first pass refused: the table holds the row number of the
        // accepted one only.
        if (!spec.alarmable ||
            rowOf[static_cast<std::size_t>(d.quantity)][static_cast<std::size_t>(d.limit)] != row)
            continue;
        const QString name =
            QString::fromUtf8(spec.alarmName) + u' ' + AlarmNames::limitName(d.limit);
        const auto &mine = rowOf[static_cast<std::size_t>(d.quantity)];
        // Looks up another limit of the same quantity, nullptr when it is not set.
        const auto other = [&](AlarmLimit l) -> const LimitDefinition * {
            const int r = mine[static_cast<std::size_t>(l)];
            return r >= 0 ? &limits[r] : nullptr;
        };

        if (!std::isfinite(d.value)) {
            add(row, "limit", tr("%1: the limit must be a number.").arg(name));
        } else {
            // Each limit is checked against the next one inward, so that one
            // misplaced limit is one message.
            const LimitDefinition *inner = nullptr;
            // Two limits on the same side may be equal, a high and a low one may not: HH 8 with H
            // 8 passes, H 8 with L 8 does not.
            bool strict = false;
            switch (d.limit) {
            case AlarmLimit::HH:
                inner = other(AlarmLimit::H);
                // Without H the next limit inward is on the low side, L before LL, and the
                // comparison turns strict.
                if (!inner) {
                    inner = other(AlarmLimit::L) ? other(AlarmLimit::L) : other(AlarmLimit::LL);
                    strict = true;
                }
                break;
            case AlarmLimit::H:
                inner = other(AlarmLimit::L) ? other(AlarmLimit::L) : other(AlarmLimit::LL);
                strict = true;
                break;
            // L is already the inner partner in the checks of H, of LL, and of HH where H is not
            // set; a test here would report the same pair again.
            case AlarmLimit::L:
                break; // checked from above by H
            case AlarmLimit::LL:
                inner = other(AlarmLimit::L);
                // With neither L nor H only HH can be left, and its own check has already reached
                // down to LL.
                if (!inner && !other(AlarmLimit::H))
                    break;
                if (!inner) {
                    inner = other(AlarmLimit::H);
                    strict = true;
                }
                break;
            }
            // A neighbour that is not a number gets its message on its own row. Comparing with NaN
            // would come out false and blame this row too.
            if (inner && std::isfinite(inner->value)) {
                const bool above = isHigh(d.limit);
                const bool ok = above ? (strict ? d.value > inner->value : d.value >= inner->value)
                                      : (strict ? d.value < inner->value : d.value <= inner->value);
                if (!ok) {
                    const QString innerName = AlarmNames::limitName(inner->limit);
                    const QString rule = above ? (strict ? tr("%1 must be above %2.")
                                                         : tr("%1 must not be below %2."))
                                               : (strict ? tr("%1 must be below %2.")
                                                         : tr("%1 must not be above %2."));
                    // The fault goes to the outer limit's row. Of H 6 and L 7 it is the row of H
                    // that says H must be above L.
                    add(row, "limit",
                        QString::fromUtf8(spec.alarmName) + QStringLiteral(": ") +
                            rule.arg(AlarmNames::limitName(d.limit), innerName));
                }
            }
        }

        // The finite test is needed as well, because NaN < 0 is false and would let NaN through.
        if (!std::isfinite(d.deadband) || d.deadband < 0) {
            add(row, "deadband", tr("%1: the deadband must be zero or more.").arg(name));
        } else {
            // The gap the deadband must fit in: between the nearest high and
            // the nearest low limit. Wider, the alarm could never return.
            const LimitDefinition *high =
                other(AlarmLimit::H) ? other(AlarmLimit::H) : other(AlarmLimit::HH);
            const LimitDefinition *low =
                other(AlarmLimit::L) ? other(AlarmLimit::L) : other(AlarmLimit::LL);
            // With limits on one side only there is no gap, and the deadband has no upper bound.
            if (high && low && std::isfinite(high->value) && std::isfinite(low->value)) {
                const double gap = high->value - low->value;
                // With H 8 and L 6 the gap is 2: a deadband of 1.9 passes, 2 does not. A gap of
                // zero or less is skipped here, having been reported above as limits out of order.
                if (gap > 0 && d.deadband >= gap)
                    add(row, "deadband",
                        tr("%1: the deadband must be smaller than the gap between the limits "
                           "(%2).")
                            .arg(name, QString::number(gap)));
            }
        }
        if (d.onDelay < 0s || d.onDelay > MaxDelay)
            add(row, "on-delay", tr("%1: the on-delay must be 0 to 86400 seconds.").arg(name));
        if (d.offDelay < 0s || d.offDelay > MaxDelay)
            add(row, "off-delay", tr("%1: the off-delay must be 0 to 86400 seconds.").arg(name));
    }

    // Disabled system alarms are checked too. They have no place in the limit rows, so they carry
    // row -1 and are told apart by their condition.
    for (const SystemDefinition &s : definitions.system) {
        if (s.onDelay < 0s || s.onDelay > MaxDelay)
            errors.append({-1, s.condition, QStringLiteral("on-delay"),
                           tr("%1: the on-delay must be 0 to 86400 seconds.")
                               .arg(AlarmNames::conditionName(s.condition))});
    }
    // In the order of the rows, the system alarms after them.
    std::stable_sort(errors.begin(), errors.end(),
                     [](const DefinitionError &a, const DefinitionError &b) {
                         // As unsigned, -1 is the largest value, which puts the system alarms
                         // last. The sort must be stable to keep the messages of one row in the
                         // order they were found.
                         return unsigned(a.row) < unsigned(b.row);
                     });
    return errors;
}

namespace {

// The exact spelling the file must use: alarmFileFault() looks keys up with case counting, and
// lists these names in its message.
const QStringList LimitKeys{QStringLiteral("limit"),    QStringLiteral("deadband"),
                            QStringLiteral("on-delay"), QStringLiteral("off-delay"),
                            QStringLiteral("priority"), QStringLiteral("latching")};
const QStringList SystemKeys{QStringLiteral("enabled"), QStringLiteral("on-delay"),
                             QStringLiteral("priority")};

// The keys of the alarm a group's tag names; nullptr when it names none.
const QStringList *keysOfTag(const QString &tag)
{
    // Conditions come first because some hold an underscore themselves: "line_lost" would
    // otherwise be split into a quantity "line" and a side "lost".
    if (AlarmNames::conditionFromName(tag))
        return &SystemKeys;
    // The last underscore is the cut, since a quantity's key may hold one: "ph_mv_hh" gives
    // "ph_mv" and "hh". Zero is refused along with -1, as "_hh" names no quantity.
    const qsizetype cut = tag.lastIndexOf(u'_');
    if (cut <= 0)
        return nullptr;
    const QString side = tag.mid(cut + 1);
    if (side != side.toLower() || !AlarmNames::limitFromName(side) ||
        !AlarmNames::quantityFromKey(tag.left(cut)))
        return nullptr;
    return &LimitKeys;
}

} // namespace

// Checks only the frame of the file: its groups, its keys and that it is text. Values are not
// looked at, nor is a group or key that comes twice. The first fault ends the check and is
// returned with its line number, counted from 1.
std::optional<QString> alarmFileFault(const QByteArray &text)
{
    QStringList conditions;
    // Relies on the conditions being numbered from 0 without gaps.
    for (int c = 0; c < SystemConditionCount; ++c)
        conditions << AlarmNames::conditionName(static_cast<SystemCondition>(c));
    const QString noSuchAlarm =
        QStringLiteral("no such alarm (a limit is <quantity>_<hh|h|l|ll>, quantities: ph, ph_mv, "
                       "therm1 to therm3, flow_hz, flow_lpm, total_lph; a system alarm is %1)")
            .arg(conditions.join(QStringLiteral(", ")));

    QByteArray bytes = text;
    // A UTF-8 byte order mark would otherwise stand before the first line, and a "[" there would
    // not be seen as the start of a group.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    const QList<QByteArray> lines = bytes.split('\n');
    const QStringList *keys = nullptr;
    QString group;
    bool anyGroup = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString where = QStringLiteral("line %1: ").arg(i + 1);
        const QByteArray &raw = lines[i];
        // Trimming also takes off the "\r" that Windows line ends leave after the split at "\n".
        QString line = QString::fromUtf8(raw).trimmed();
        // fromUtf8() puts the replacement character in place of bytes that are not UTF-8, which is
        // how they are noticed here. This comes before comments are skipped, so a comment must be
        // proper text as well.
        if (line.contains(QChar::ReplacementCharacter) || raw.contains('\0'))
            return where + QStringLiteral("not text");
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            if (!line.endsWith(u']'))
                return where + QStringLiteral("%1: a group ends with ]").arg(line);
            group = line.mid(1, line.size() - 2).trimmed();
            // The 6 is the length of "alarm."; the two must change together. "[]" gives an empty
            // group and is refused as no such alarm.
            keys = group.startsWith(QLatin1String("alarm.")) ? keysOfTag(group.mid(6)) : nullptr;
            if (!keys)
                return where + QStringLiteral("[%1]: ").arg(group) + noSuchAlarm;
            anyGroup = true;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // Catches both a line without "=" and one that begins with it, where the key would be
        // empty.
        if (equals <= 0)
            return where + QStringLiteral("not key=value");
        const QString key = line.left(equals).trimmed();
        // Still nullptr until the first group, so a key above every group ends here.
        if (!keys)
            return where + QStringLiteral("%1= is in no alarm group").arg(key);
        if (!keys->contains(key))
            return where + QStringLiteral("[%1] %2: no such key (%3)")
                               .arg(group, key, keys->join(QStringLiteral(", ")));
    }
    if (!anyGroup)
        return QStringLiteral("line %1: the file ends with no alarm group in it")
            .arg(lines.size() - (bytes.endsWith('\n') ? 1 : 0));
    return std::nullopt;
}
