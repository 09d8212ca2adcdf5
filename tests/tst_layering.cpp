// SPDX-License-Identifier: GPL-3.0-or-later
// The layers of src/, read off the includes: each folder uses only the
// folders before it (core, link, measure, settings, the services, ui, app),
// the services do not use each other, a window folder uses only itself and
// the shared window parts, a capability uses no other capability, and
// nothing below the windows includes Qt Widgets.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Lower comes first. The services share one rank: none includes another.
// A report draws on several services, so it sits above them and below the
// windows.
int rankOf(const QString &folder)
{
    // Only the order of the numbers counts, since ranks are compared with less-than. Equal ranks
    // keep the services apart: publish (4) may include settings (3), but not calibration (4),
    // because 4 < 4 is false. A new folder under src has to be entered here, or its files count as
    // outside every layer.
    static const QHash<QString, int> ranks = {
        {QStringLiteral("core"), 0},    {QStringLiteral("link"), 1},
        {QStringLiteral("measure"), 2}, {QStringLiteral("settings"), 3},
        {QStringLiteral("logging"), 4}, {QStringLiteral("calibration"), 4},
        {QStringLiteral("review"), 4},  {QStringLiteral("alarms"), 4},
        {QStringLiteral("publish"), 4}, {QStringLiteral("notify"), 4},
        {QStringLiteral("notes"), 4},   {QStringLiteral("trend"), 4},
        {QStringLiteral("fleet"), 4},   {QStringLiteral("report"), 5},
        {QStringLiteral("ui"), 6},      {QStringLiteral("app"), 7},
    };
    // The -1 means two things to the caller. On the including side it marks a file outside the
    // layers; on the included side it marks a path that is no layer of ours and is passed over.
    return ranks.value(folder, -1);
}

// Window folders that every window may use.
bool sharedWindowPart(const QString &subfolder)
{
    // The name compared is the second part of a path, such as "common" in ui/common/x.h.
    return subfolder == QLatin1String("common") || subfolder == QLatin1String("widgets");
}

// A capability (app/station<name>.*) uses the station core and no other
// capability; only the assembly puts them side by side.
bool isCapabilityUse(const QString &file, const QString &include)
{
    // The base name drops the folder and the last suffix, so app/stationalarms.cpp and
    // "stationalarms.h" both become "stationalarms" and can be compared directly.
    const QString stem = QFileInfo(file).completeBaseName();
    const QString target = QFileInfo(include).completeBaseName();
    // The bare name "station" is left out on purpose: it is the core that the capabilities share.
    const auto capability = [](const QString &name) {
        return name.startsWith(QLatin1String("station")) && name != QLatin1String("station");
    };
    // One side that is no capability is enough to allow the include, so monitor.cpp may use
    // stationalarms.h and stationalarms.cpp may use station.h.
    if (!capability(stem) || !capability(target))
        return true;
    return stem == target;
}

bool isWidgetsHeader(const QString &name)
{
    // The installed Qt is asked which headers belong to Widgets, so no list has to be kept here.
    // The path is worked out once, on the first call.
    static const QString widgets =
        QLibraryInfo::path(QLibraryInfo::HeadersPath) + QStringLiteral("/QtWidgets/");
    // The prefix catches <QtWidgets> and <QtWidgets/QWidget>; the file lookup catches the short
    // form <QWidget>. <QObject> passes both tests, as it is not in the QtWidgets folder.
    return name.startsWith(QLatin1String("QtWidgets")) || QFileInfo::exists(widgets + name);
}

// "file:line: include" for each include in the tree below src that breaks
// the layering.
QStringList layeringFaults(const QString &src)
{
    // The text is matched line by line without a preprocessor, so an include inside an #if is
    // checked too, while one behind // is not, because the match starts at the beginning of the
    // line.
    static const QRegularExpression quoted(QStringLiteral("^\\s*#\\s*include\\s*\"([^\"]+)\""));
    static const QRegularExpression angled(QStringLiteral("^\\s*#\\s*include\\s*<([^>]+)>"));
    QStringList faults;
    QDirIterator it(src, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The path is taken relative to src, so its first part is the layer folder. A file lying
        // directly in src gives its own name there, which has no rank.
        const QString rel = QDir(src).relativeFilePath(path);
        const QStringList parts = rel.split(u'/');
        const QString folder = parts.first();
        const int rank = rankOf(folder);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            // An unreadable file counts as a fault, so that it cannot pass for one that keeps the
            // layering.
            faults << rel + QStringLiteral(": cannot be read");
            continue;
        }
        int lineNo = 0;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine());
            ++lineNo;
            const QString where = QStringLiteral("%1:%2: ").arg(rel).arg(lineNo);
            // Angled includes are only checked for Widgets, and only in ranked folders below ui.
            // The continue ends the line here, since the folder rules apply to quoted includes
            // alone.
            if (const QRegularExpressionMatch m = angled.match(line); m.hasMatch()) {
                if (rank >= 0 && rank < rankOf(QStringLiteral("ui")) &&
                    isWidgetsHeader(m.captured(1)))
                    faults << where + m.captured(1);
                continue;
            }
            const QRegularExpressionMatch m = quoted.match(line);
            if (!m.hasMatch())
                continue;
            const QStringList target = m.captured(1).split(u'/');
            // This has to come before the test for a folder in the path: "stationpublishing.h"
            // names no folder and would be skipped there as a neighbour. The continue keeps one
            // include from being listed twice.
            if (folder == QLatin1String("app") && !isCapabilityUse(rel, m.captured(1))) {
                faults << where + m.captured(1);
                continue;
            }
            if (target.size() < 2)
                continue; // beside the file itself
            // A path whose first part is not a known layer is not judged.
            const int targetRank = rankOf(target.first());
            if (targetRank < 0)
                continue;
            // The own folder needs its own test, because its rank is not below itself.
            bool fine = target.first() == folder || targetRank < rank;
            if (fine && folder == QLatin1String("ui") && target.first() == folder &&
                parts.size() > 2 && target.size() > 2)
                fine = target.at(1) == parts.at(1) || sharedWindowPart(target.at(1));
            if (rank < 0)
                fine = false; // a file outside every layer
            if (!fine)
                faults << where + m.captured(1);
        }
    }
    return faults;
}

void write(const QString &path, const QByteArray &text)
{
    // The parent folders are made first, because the rows name nested files such as
    // ui/review/a.cpp in an empty temporary folder.
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(text), qint64(text.size()));
}

} // namespace

// The checker is first tried on small made-up trees with known answers. Only then does an empty
// list for the real sources mean something.
class TestLayering : public QObject
{
    Q_OBJECT
private slots:
    void checkerFindsEachKindOfFault_data()
    {
        // Each row is a tree of one file with one include, and says whether that include is a
        // fault.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("fault");
        QTest::newRow("down") << "logging/a.cpp" << QByteArray("#include \"measure/x.h\"\n")
                              << false;
        QTest::newRow("own folder")
            << "alarms/a.cpp" << QByteArray("#include \"alarms/x.h\"\n") << false;
        QTest::newRow("beside") << "link/a.cpp" << QByteArray("#include \"x.h\"\n") << false;
        QTest::newRow("up") << "link/a.cpp" << QByteArray("#include \"measure/x.h\"\n") << true;
        QTest::newRow("report over services")
            << "report/a.cpp" << QByteArray("#include \"alarms/x.h\"\n") << false;
        QTest::newRow("service over report")
            << "notify/a.cpp" << QByteArray("#include \"report/x.h\"\n") << true;
        QTest::newRow("core up") << "core/a.h" << QByteArray("#include \"link/x.h\"\n") << true;
        QTest::newRow("service to service")
            << "publish/a.cpp" << QByteArray("#include \"calibration/x.h\"\n") << true;
        QTest::newRow("service to settings")
            << "publish/a.cpp" << QByteArray("#include \"settings/x.h\"\n") << false;
        QTest::newRow("window to window")
            << "ui/review/a.cpp" << QByteArray("#include \"ui/alarms/x.h\"\n") << true;
        QTest::newRow("window to shared")
            << "ui/review/a.cpp" << QByteArray("#include \"ui/common/x.h\"\n") << false;
        QTest::newRow("ui to app")
            << "ui/main/a.cpp" << QByteArray("#include \"app/x.h\"\n") << true;
        QTest::newRow("widgets below ui")
            << "measure/a.cpp" << QByteArray("#include <QWidget>\n") << true;
        QTest::newRow("widgets in ui")
            << "ui/main/a.cpp" << QByteArray("#include <QWidget>\n") << false;
        QTest::newRow("core below ui")
            << "measure/a.cpp" << QByteArray("#include <QObject>\n") << false;
        QTest::newRow("no layer") << "misc/a.cpp" << QByteArray("#include \"core/x.h\"\n") << true;
        QTest::newRow("capability to capability")
            << "app/stationalarms.cpp" << QByteArray("#include \"stationpublishing.h\"\n") << true;
        QTest::newRow("capability to the core")
            << "app/stationalarms.cpp" << QByteArray("#include \"station.h\"\n") << false;
        QTest::newRow("capability to its own header")
            << "app/stationalarms.cpp" << QByteArray("#include \"stationalarms.h\"\n") << false;
        QTest::newRow("assembly to capability")
            << "app/monitor.cpp" << QByteArray("#include \"stationalarms.h\"\n") << false;
    }
    void checkerFindsEachKindOfFault()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, text);
        QFETCH(bool, fault);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        write(dir.filePath(file), "// a file\n" + text);
        const QStringList faults = layeringFaults(dir.path());
        // Exactly one fault is wanted, so an include reported by two rules would fail as well.
        QCOMPARE(faults.size(), fault ? 1 : 0);
        if (fault)
            QVERIFY2(faults.first().startsWith(file + QStringLiteral(":2: ")),
                     qPrintable(faults.first()));
    }

    void includesGoDown()
    {
        // SOURCE_DIR must be defined as a string literal by the build, because it is joined to
        // "/src" at compile time.
        const QString src = QStringLiteral(SOURCE_DIR "/src");
        // With a wrong path the iterator would find no files and the test would pass without
        // having checked anything.
        QVERIFY(QFileInfo(src + QStringLiteral("/core")).isDir());
        const QStringList faults = layeringFaults(src);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }
};

QTEST_GUILESS_MAIN(TestLayering)
#include "tst_layering.moc"
