// SPDX-License-Identifier: GPL-3.0-or-later
#include "alarmstore.h"

#include "core/utctime.h"
#include "measure/csvitems.h"
#include "settings/settings.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <iterator>

using namespace SettingKeys;

namespace {

// The fallback is left empty: such a key says where a value lies, and the readers here supply
// their own default when stored() gives nothing.
SettingKey key(const QString &group, const QString &name)
{
    return SettingKey{group, name, QVariant()};
}

bool readNumber(const QVariant &v, double &out)
{
    bool ok = false;
    out = QLocale::c().toDouble(v.toString().trimmed(), &ok);
    return ok;
}

// The return value tells whether the text was understood, not what it said: "No" returns true with
// out set to false. Any other text leaves out as it was.
bool readBool(const QVariant &v, bool &out)
{
    const QString t = v.toString().trimmed().toLower();
    if (t == QLatin1String("true") || t == QLatin1String("yes") || t == QLatin1String("1")) {
        out = true;
        return true;
    }
    if (t == QLatin1String("false") || t == QLatin1String("no") || t == QLatin1String("0")) {
        out = false;
        return true;
    }
    return false;
}

// Whole numbers only: "1.5" and "5s" fail and leave out untouched. The form is checked here, not
// the range.
bool readSeconds(const QVariant &v, std::chrono::seconds &out)
{
    bool ok = false;
    const qlonglong n = v.toString().trimmed().toLongLong(&ok);
    if (ok)
        out = std::chrono::seconds(n);
    return ok;
}

// The quantity and side a limit group's tag names ("flow_lpm_hh").
std::optional<std::pair<Quantity, AlarmLimit>> limitOfTag(const QString &tag)
{
    // The last underscore is the cut because quantity keys hold underscores themselves:
    // "flow_lpm_hh" gives "flow_lpm" and "hh".
    const qsizetype cut = tag.lastIndexOf(u'_');
    // No underscore gives -1 and a leading one gives 0; neither leaves a quantity key in front.
    if (cut <= 0)
        return std::nullopt;
    const auto quantity = AlarmNames::quantityFromKey(tag.left(cut));
    const auto side = AlarmNames::limitFromName(tag.mid(cut + 1));
    // Building the tag again and comparing admits just the spelling saveAlarmDefinitions writes,
    // so no variant spelling can become a second group for the same limit.
    if (!quantity || !side || AlarmEngine::limitTag(*quantity, *side) != tag)
        return std::nullopt;
    return std::make_pair(*quantity, *side);
}

QString said(const QString &group, const QString &name, const QVariant &v)
{
    // An unquoted comma makes a list of the value: "8,5" reads back as two.
    const QString text =
        v.typeId() == QMetaType::QStringList ? v.toStringList().join(u',') : v.toString();
    // Gives for example "[alarm.ph_h] limit=8,5: ", and the caller adds the reason. The three
    // texts go in with one arg() call, so a %1 inside the value is not taken for a placeholder.
    return QStringLiteral("[%1] %2=%3: ").arg(group, name, text);
}

} // namespace

namespace {

// One alarm group read into defs; what is wrong with it, empty when sound.
QString readGroup(const Settings &store, const QString &group, AlarmDefinitions &defs)
{
    const QString tag = group.mid(AlarmGroupPrefix.size());
    const QStringList keys = store.keysIn(group);
    const auto value = [&](const QString &name) { return store.stored(key(group, name)); };
    // Names the first key not in the list. A mistyped key is refused, because otherwise the
    // default would apply without a word.
    const auto unknownKey = [&](const QStringList &known) -> QString {
        for (const QString &k : keys) {
            if (!known.contains(k))
                return QStringLiteral("[%1] %2: no such key (%3)")
                    .arg(group, k, known.join(QStringLiteral(", ")));
        }
        return {};
    };
    // Priority and on-delay are read before the kind of alarm is known, as both kinds have them.
    // The optional stays empty when the key is absent, so each kind keeps its own default.
    std::optional<AlarmPriority> priority;
    if (const auto v = value(AlarmPriorityKey)) {
        priority = AlarmNames::priorityFromName(v->toString().trimmed());
        if (!priority)
            return said(group, AlarmPriorityKey, *v) +
                   QStringLiteral("the priority is high, medium or low");
    }
    std::chrono::seconds onDelay{0};
    if (const auto v = value(AlarmOnDelayKey); v && !readSeconds(*v, onDelay))
        return said(group, AlarmOnDelayKey, *v) + QStringLiteral("not whole seconds");

    if (const auto condition = AlarmNames::conditionFromName(tag)) {
        if (QString e = unknownKey({AlarmEnabledKey, AlarmOnDelayKey, AlarmPriorityKey});
            !e.isEmpty())
            return e;
        // The condition's number is the index, so system must hold its entries in the order of the
        // enum. This is a reference: what is set below lands directly in defs.
        SystemDefinition &s = defs.system[int(*condition)];
        if (const auto v = value(AlarmEnabledKey); v && !readBool(*v, s.enabled))
            return said(group, AlarmEnabledKey, *v) + QStringLiteral("true or false");
        // Asked again because onDelay is 0 both for an absent key and for on-delay=0. Without the
        // test, a group that gives just a priority would wipe the condition's default delay.
        if (value(AlarmOnDelayKey))
            s.onDelay = onDelay;
        if (priority)
            s.priority = *priority;
        return {};
    }
    const auto side = limitOfTag(tag);
    if (!side)
        return QStringLiteral("[%1]: no such alarm (a limit is <quantity>_<hh|h|l|ll>, "
                              "quantities: ph, ph_mv, therm1 to therm3, flow_hz, flow_lpm, "
                              "total_lph)")
            .arg(group);
    if (QString e = unknownKey({AlarmLimitKey, AlarmDeadbandKey, AlarmOnDelayKey, AlarmOffDelayKey,
                                AlarmPriorityKey, AlarmLatchingKey});
        !e.isEmpty())
        return e;
    LimitDefinition d;
    d.quantity = side->first;
    d.limit = side->second;
    // Set before the keys are read, so an absent deadband keeps the quantity's default.
    d.deadband = defaultDeadband(d.quantity);
    d.onDelay = onDelay;
    if (priority)
        d.priority = *priority;
    const auto v = value(AlarmLimitKey);
    if (!v)
        return QStringLiteral("[%1]: no limit= given").arg(group);
    // An unquoted 8,5 arrives as a list of two, whose toString() is empty, so it fails here and is
    // not read as 8.
    if (!readNumber(*v, d.value))
        return said(group, AlarmLimitKey, *v) + QStringLiteral("not a number");
    if (const auto b = value(AlarmDeadbandKey); b && !readNumber(*b, d.deadband))
        return said(group, AlarmDeadbandKey, *b) + QStringLiteral("not a number");
    if (const auto o = value(AlarmOffDelayKey); o && !readSeconds(*o, d.offDelay))
        return said(group, AlarmOffDelayKey, *o) + QStringLiteral("not whole seconds");
    if (const auto l = value(AlarmLatchingKey); l && !readBool(*l, d.latching))
        return said(group, AlarmLatchingKey, *l) + QStringLiteral("true or false");
    // Appended last, so a group refused at any step above adds no limit.
    defs.limits.append(d);
    return {};
}

// The definitions of the store's alarm groups; keepGood: a bad group is
// left out (said in faults) rather than failing the whole set.
AlarmLoadResult load(const Settings &store, bool keepGood, QStringList *faults)
{
    AlarmDefinitions defs;
    for (const QString &group : store.groups()) {
        if (!group.startsWith(AlarmGroupPrefix))
            continue;
        // Each group is read into a copy that replaces defs once it proves sound, so a bad group
        // leaves nothing half set.
        AlarmDefinitions read = defs;
        const QString error = readGroup(store, group, read);
        if (error.isEmpty()) {
            defs = read;
            continue;
        }
        // This return has to come before faults is used: the strict caller passes a null pointer
        // for it.
        if (!keepGood)
            return {std::nullopt, error};
        *faults << error;
    }
    // The order a person reads them in: by quantity, then from the top.
    std::sort(defs.limits.begin(), defs.limits.end(),
              [](const LimitDefinition &a, const LimitDefinition &b) {
                  // Compares by the enums' numbers, quantity first, so the order shown follows the
                  // order in which the enumerators are declared.
                  return std::pair(int(a.quantity), int(a.limit)) <
                         std::pair(int(b.quantity), int(b.limit));
              });
    // A set that does not hold together loses the definition named, until
    // what is left does.
    const QList<SystemDefinition> defaults = AlarmDefinitions::defaultSystem();
    // The set is validated again after each repair, because the rows in the old errors no longer
    // fit: with faults at rows 1 and 3, removing row 1 moves the other to row 2. Each round drops
    // a limit or restores a default, so the loop ends as long as the defaults themselves pass
    // validate().
    for (QList<DefinitionError> errors = validate(defs); !errors.isEmpty();
         errors = validate(defs)) {
        const DefinitionError &e = errors.first();
        // An error names either a system condition or a row of limits. The tag is taken now, while
        // the row still points at the faulty limit.
        const QString tag = e.condition ? AlarmNames::conditionName(*e.condition)
                                        : AlarmEngine::limitTag(defs.limits[e.row].quantity,
                                                                defs.limits[e.row].limit);
        const QString error = QStringLiteral("[%1%2] %3").arg(AlarmGroupPrefix, tag, e.message);
        if (!keepGood)
            return {std::nullopt, error};
        *faults << error;
        // A system definition goes back to its default and is not removed, since the list is
        // indexed by condition.
        if (e.condition)
            defs.system[int(*e.condition)] = defaults[int(*e.condition)];
        else
            defs.limits.removeAt(e.row);
    }
    return {defs, {}};
}

} // namespace

AlarmLoadResult loadAlarmDefinitions(const Settings &store)
{
    return load(store, false, nullptr);
}

StoredAlarms loadStoredAlarmDefinitions(const Settings &store)
{
    StoredAlarms stored;
    // Dereferenced without a test: with keepGood set, load() passes both returns that carry no
    // definitions.
    stored.definitions = *load(store, true, &stored.faults).definitions;
    return stored;
}

void saveAlarmDefinitions(Settings &store, const AlarmDefinitions &definitions)
{
    // The old groups go first; otherwise a limit deleted from the definitions, or a system alarm
    // set back to its default, would return at the next load.
    for (const QString &group : store.groups()) {
        if (group.startsWith(AlarmGroupPrefix))
            store.removeGroup(group);
    }
    const auto seconds = [](std::chrono::seconds s) { return QString::number(s.count()); };
    for (const LimitDefinition &d : definitions.limits) {
        const QString group = AlarmGroupPrefix + AlarmEngine::limitTag(d.quantity, d.limit);
        store.setValue(key(group, AlarmLimitKey), CsvItems::numberItem(d.value));
        store.setValue(key(group, AlarmDeadbandKey), CsvItems::numberItem(d.deadband));
        store.setValue(key(group, AlarmOnDelayKey), seconds(d.onDelay));
        store.setValue(key(group, AlarmOffDelayKey), seconds(d.offDelay));
        store.setValue(key(group, AlarmPriorityKey), AlarmNames::priorityName(d.priority));
        store.setValue(key(group, AlarmLatchingKey),
                       d.latching ? QStringLiteral("true") : QStringLiteral("false"));
    }
    // Only what differs from the defaults, so a new default reaches stores
    // that never changed it.
    const QList<SystemDefinition> defaults = AlarmDefinitions::defaultSystem();
    for (const SystemDefinition &s : definitions.system) {
        if (s == defaults[int(s.condition)])
            continue;
        // One differing field writes all three keys, so this alarm also keeps its present values
        // for the other two if their defaults change later.
        const QString group = AlarmGroupPrefix + AlarmNames::conditionName(s.condition);
        store.setValue(key(group, AlarmEnabledKey),
                       s.enabled ? QStringLiteral("true") : QStringLiteral("false"));
        store.setValue(key(group, AlarmOnDelayKey), seconds(s.onDelay));
        store.setValue(key(group, AlarmPriorityKey), AlarmNames::priorityName(s.priority));
    }
}

AlarmLoadResult loadAlarmDefinitionsFromFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {std::nullopt, QStringLiteral("no such file")};
    QFile f(path);
    // isFile() is asked before open(), so a directory or a pipe is refused unopened; opening a
    // pipe could wait for a writer.
    if (!info.isFile() || !f.open(QIODevice::ReadOnly))
        return {std::nullopt, QStringLiteral("cannot be read")};
    // The raw bytes are judged before Settings reads the path. What passes then goes through the
    // strict load, where one bad group refuses the whole file.
    if (const std::optional<QString> fault = alarmFileFault(f.readAll()))
        return {std::nullopt, *fault};
    return loadAlarmDefinitions(Settings(path));
}

namespace {
// The words an unacknowledged alarm is stored under, before its time and value.
struct WaitingForm
{
    QLatin1String words;
    AlarmState state;
    bool latched;
};
// Saving and loading share this table, so the words written are the words recognised. The space
// that ends each entry is part of it: what follows is the time, then the value.
constexpr WaitingForm WaitingForms[] = {
    {QLatin1String("active unacknowledged "), AlarmState::ActiveUnacknowledged, false},
    {QLatin1String("latched "), AlarmState::ActiveUnacknowledged, true},
    {QLatin1String("returned unacknowledged "), AlarmState::ReturnedUnacknowledged, false},
};
} // namespace

QList<HeldAlarm> loadHeldAlarms(const Settings &store)
{
    // One key per alarm: "shelved <until, ISO UTC> <note>",
    // "out of service <note>", or one waiting for an acknowledgement:
    // "active unacknowledged|latched|returned unacknowledged <since, ISO
    // UTC> <value, or ->".
    QList<HeldAlarm> held;
    for (const QString &tag : store.keysIn(HeldAlarmsGroup)) {
        const QString text =
            store.stored(key(HeldAlarmsGroup, tag)).value_or(QVariant()).toString();
        HeldAlarm h;
        h.tag = tag;
        const auto waiting =
            std::find_if(std::begin(WaitingForms), std::end(WaitingForms),
                         [&](const WaitingForm &f) { return text.startsWith(f.words); });
        // The prefix is 8 characters long. The rest is cut at its first space: the time before it,
        // and after it the note, which may hold spaces of its own.
        if (text.startsWith(QLatin1String("shelved "))) {
            h.state = AlarmState::Shelved;
            const QString rest = text.mid(8);
            h.until = fromUtcText(rest.section(u' ', 0, 0));
            h.note = rest.section(u' ', 1);
            // A shelf whose end cannot be read is dropped, so no alarm comes back shelved without
            // an end.
            if (!h.until.isValid())
                continue;
        } else if (text.startsWith(QLatin1String("out of service"))) {
            h.state = AlarmState::OutOfService;
            // The words are 14 characters and mid(15) skips the space as well. The test above
            // leaves that space out, so an entry without a note is still recognised, with an empty
            // note.
            h.note = text.mid(15);
        } else if (waiting != std::end(WaitingForms)) {
            h.state = waiting->state;
            h.latched = waiting->latched;
            const QStringList rest = text.mid(waiting->words.size()).split(u' ');
            h.since = fromUtcText(rest.value(0));
            // Exactly a time and a value must follow; this check also makes rest[1] below valid.
            if (!h.since.isValid() || rest.size() != 2)
                continue;
            double v = 0;
            // A "-" stands for an alarm held without a value. Any other text that is no number
            // drops the entry.
            if (readNumber(rest[1], v))
                h.value = v;
            else if (rest[1] != QLatin1String("-"))
                continue;
        } else {
            continue;
        }
        held.append(h);
    }
    return held;
}

void saveHeldAlarms(Settings &store, const QList<HeldAlarm> &held)
{
    // Emptied first, so an alarm no longer held does not come back after a restart.
    store.removeGroup(HeldAlarmsGroup);
    for (const HeldAlarm &h : held) {
        QString text;
        switch (h.state) {
        case AlarmState::Shelved:
            text = QStringLiteral("shelved ") + utcText(h.until) + u' ' + h.note;
            break;
        case AlarmState::OutOfService:
            text = QStringLiteral("out of service ") + h.note;
            break;
        case AlarmState::ActiveUnacknowledged:
        case AlarmState::ReturnedUnacknowledged:
            for (const WaitingForm &f : WaitingForms) {
                // State and latched must both match, because an active unacknowledged alarm has
                // two forms: "latched" when latched is set, "active unacknowledged" when not.
                if (f.state == h.state && f.latched == h.latched)
                    text = f.words + utcText(h.since) + u' ' +
                           (h.value ? CsvItems::numberItem(*h.value) : QStringLiteral("-"));
            }
            break;
        default:
            // Normal and acknowledged alarms are not held. This continues the outer loop, past
            // setValue; a break would store an empty text under the tag.
            continue;
        }
        store.setValue(key(HeldAlarmsGroup, h.tag), text);
    }
}

ChatterLimits loadChatterLimits(const Settings &store)
{
    // A text that is no whole number, or one below 1, gives the key's fallback: "2.5" fails to
    // parse, while "0" parses but fails the range test.
    const auto whole = [&](const SettingKey &k) {
        bool ok = false;
        const int n = store.value(k).toString().trimmed().toInt(&ok);
        return ok && n >= 1 ? n : k.fallback.toInt();
    };
    ChatterLimits limits;
    limits.raises = whole(ChatterRaises);
    limits.window = std::chrono::minutes(whole(ChatterMinutes));
    limits.quiet = std::chrono::minutes(whole(ChatterQuietMinutes));
    return limits;
}
