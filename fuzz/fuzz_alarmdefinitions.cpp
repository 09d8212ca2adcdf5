// SPDX-License-Identifier: GPL-3.0-or-later
// The alarm definitions file (--alarms) under arbitrary bytes (the whole
// input is the file). Whatever the bytes, the reading must end with either
// definitions or one line naming the fault; definitions given must hold the
// rules of the definitions (they could be put in force), and saved as the
// program saves them they must load again, the same from then on. A wrong
// result aborts with its reason, as a crash would.

#include "alarms/alarmstore.h"
#include "settings/settings.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "alarm definitions file: %s\n", what);
        std::abort();
    }
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A file name not used before: the INI reader keeps what it read of a file
// by its name.
QString freshName(const QTemporaryDir &dir)
{
    static quint64 n = 0;
    return dir.filePath(QStringLiteral("alarms-%1.ini").arg(++n));
}

AlarmLoadResult saveAndLoad(const QTemporaryDir &dir, const AlarmDefinitions &defs)
{
    const QString path = freshName(dir);
    AlarmLoadResult result;
    // Definitions all at their defaults are saved as nothing at all: the
    // file is there all the same.
    check(writeFile(path, {}), "cannot make the file saved to");
    {
        Settings store(path);
        saveAlarmDefinitions(store, defs);
        check(!store.save().has_value(), "the definitions could not be saved");
    }
    result = loadAlarmDefinitionsFromFile(path);
    QFile::remove(path);
    return result;
}

bool sameShape(const AlarmDefinitions &a, const AlarmDefinitions &b)
{
    if (a.limits.size() != b.limits.size() || a.system != b.system)
        return false;
    for (qsizetype i = 0; i < a.limits.size(); ++i) {
        const LimitDefinition &x = a.limits[i];
        const LimitDefinition &y = b.limits[i];
        if (x.quantity != y.quantity || x.limit != y.limit || x.onDelay != y.onDelay ||
            x.offDelay != y.offDelay || x.priority != y.priority || x.latching != y.latching)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = freshName(dir);
    check(writeFile(path, QByteArray(reinterpret_cast<const char *>(data), qsizetype(size))),
          "cannot write the input");
    const AlarmLoadResult loaded = loadAlarmDefinitionsFromFile(path);
    QFile::remove(path);

    check(loaded.definitions.has_value() == loaded.error.isEmpty(),
          "definitions and a fault, or neither");
    if (!loaded.definitions) {
        check(!loaded.error.contains(u'\n'), "the fault is more than one line");
        return 0;
    }
    const AlarmDefinitions &defs = *loaded.definitions;
    check(validate(defs).isEmpty(), "definitions given that break their rules");
    check(defs.system.size() == SystemConditionCount, "not every system alarm");
    for (qsizetype i = 0; i < defs.system.size(); ++i)
        check(defs.system[i].condition == SystemCondition(i), "system alarms out of order");
    for (qsizetype i = 1; i < defs.limits.size(); ++i) {
        const auto before =
            std::pair(int(defs.limits[i - 1].quantity), int(defs.limits[i - 1].limit));
        const auto here = std::pair(int(defs.limits[i].quantity), int(defs.limits[i].limit));
        check(before < here, "limits out of order, or one twice");
    }

    const AlarmLoadResult saved = saveAndLoad(dir, defs);
    check(saved.definitions.has_value(), "saved definitions do not load again");
    check(sameShape(*saved.definitions, defs), "saved definitions load as others");
    const AlarmLoadResult again = saveAndLoad(dir, *saved.definitions);
    check(again.definitions == saved.definitions, "definitions change each time they are saved");
    return 0;
}
