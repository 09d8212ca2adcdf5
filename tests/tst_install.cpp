// SPDX-License-Identifier: GPL-3.0-or-later
// The program as an operator gets it: installed with cmake --install into a
// temporary DESTDIR, then started through the link on the path, offscreen, on
// the installed simulator. No root needed.
//
// The program shows nothing outside its window, so "it found its icons" is
// watched from outside: inotify on the installed icons folder sees the
// started program open and read its status-bar light. Had it looked anywhere
// else (beside the link, say), nothing would arrive.
#include "modsimprocess.h"
#include "processes.h"

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <filesystem>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

const QString Prefix = QStringLiteral("/usr");

// Names of files opened and read in one folder, as inotify reports them.
class FolderWatch
{
public:
    explicit FolderWatch(const QString &folder) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0)
            m_watch =
                inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_OPEN | IN_ACCESS);
    }
    ~FolderWatch()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    bool isValid() const { return m_fd >= 0 && m_watch >= 0; }

    // True once the named file has been both opened and read.
    bool openedAndRead(const QString &name)
    {
        alignas(inotify_event) char buffer[4096];
        ssize_t n;
        while ((n = read(m_fd, buffer, sizeof buffer)) > 0) {
            for (char *p = buffer; p < buffer + n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(p);
                if (event->len > 0)
                    m_seen[QFile::decodeName(event->name)] |= event->mask;
                p += sizeof(inotify_event) + event->len;
            }
        }
        const uint32_t mask = m_seen.value(name);
        return (mask & IN_OPEN) && (mask & IN_ACCESS);
    }

private:
    int m_fd;
    int m_watch = -1;
    QHash<QString, uint32_t> m_seen;
};

} // namespace

class TestInstall : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void installsTheProgramsFilesOnly();
    void pathLinkIsRelative();
    void programsAreHardened_data();
    void programsAreHardened();
    void desktopEntry_data();
    void desktopEntry();
    void startsThroughTheLinkAndFindsItsIcons();
    void demoRunsTheInstalledSimulator();

private:
    QString installed(const QString &relative) const
    {
        return m_destdir.path() + Prefix + u'/' + relative;
    }
    QTemporaryDir m_destdir;
    QTemporaryDir m_scratch; // settings and the simulator's link, outside the install
};

void TestInstall::initTestCase()
{
    QVERIFY(m_destdir.isValid() && m_scratch.isValid());
    QProcess install;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DESTDIR"), m_destdir.path());
    install.setProcessEnvironment(env);
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(CMAKE_COMMAND_PATH),
                  {QStringLiteral("--install"), QStringLiteral(BUILD_DIR),
                   QStringLiteral("--prefix"), Prefix});
    QVERIFY(install.waitForFinished(120000));
    QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0,
             install.readAll().constData());
}

void TestInstall::installsTheProgramsFilesOnly()
{
    // Exactly these: no test, benchmark or picture tool reaches an operator.
    QStringList files;
    QDirIterator it(m_destdir.path(), QDir::Files | QDir::System | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next().mid(m_destdir.path().size());
    files.sort();
    const QStringList expected{
        QStringLiteral("/usr/bin/qev"),
        QStringLiteral("/usr/lib/qev/icons/greenlight.bmp"),
        QStringLiteral("/usr/lib/qev/icons/redlight.bmp"),
        QStringLiteral("/usr/lib/qev/modsim"),
        QStringLiteral("/usr/lib/qev/qev"),
        QStringLiteral("/usr/share/applications/qev-review.desktop"),
        QStringLiteral("/usr/share/applications/qev.desktop"),
        QStringLiteral("/usr/share/doc/qev/README.md"),
        QStringLiteral("/usr/share/doc/qev/changelog.Debian.gz"),
        QStringLiteral("/usr/share/doc/qev/copyright"),
        QStringLiteral("/usr/share/icons/hicolor/scalable/apps/qev.svg"),
        QStringLiteral("/usr/share/man/man1/qev.1.gz"),
    };
    QCOMPARE(files, expected);
    for (const char *program : {"lib/qev/qev", "lib/qev/modsim"})
        QVERIFY2(QFileInfo(installed(QLatin1String(program))).isExecutable(), program);
}

void TestInstall::pathLinkIsRelative()
{
    // Relative, so it holds wherever the tree is unpacked (DESTDIR, package).
    const std::filesystem::path link = installed(QStringLiteral("bin/qev")).toStdString();
    QVERIFY(std::filesystem::is_symlink(link));
    QCOMPARE(std::filesystem::read_symlink(link).string(), std::string("../lib/qev/qev"));
    QCOMPARE(QFileInfo(installed(QStringLiteral("bin/qev"))).canonicalFilePath(),
             QFileInfo(installed(QStringLiteral("lib/qev/qev"))).canonicalFilePath());
}

void TestInstall::programsAreHardened_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("qev") << "lib/qev/qev";
    QTest::newRow("modsim") << "lib/qev/modsim";
}

void TestInstall::programsAreHardened()
{
#ifndef QEV_HARDENED
    QSKIP("a Debug build is not hardened");
#endif
    QFETCH(QString, program);
    const auto tool = [&](const QString &name, const QStringList &args) {
        QProcess p;
        p.start(name, args + QStringList{installed(program)});
        return p.waitForFinished(30000) ? QString::fromLatin1(p.readAllStandardOutput())
                                        : QString();
    };
    // Relocations read-only, and all of them resolved at start.
    QVERIFY(tool(QStringLiteral("readelf"), {QStringLiteral("-lW")})
                .contains(QStringLiteral("GNU_RELRO")));
    QVERIFY(tool(QStringLiteral("readelf"), {QStringLiteral("-dW")})
                .contains(QStringLiteral("BIND_NOW")));
    // The checked variants of the C library's functions, and stack canaries.
    const QString symbols = tool(QStringLiteral("nm"), {QStringLiteral("-D")});
    QVERIFY(symbols.contains(QRegularExpression(QStringLiteral("\\b__\\w+_chk\\b"))));
    QVERIFY(symbols.contains(QStringLiteral("__stack_chk_fail")));
}

void TestInstall::desktopEntry_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    const QString monitor = QStringLiteral("qev.desktop");
    QTest::newRow("type") << monitor << "Type"
                          << "Application";
    QTest::newRow("runs the link on the path") << monitor << "Exec"
                                               << "qev";
    QTest::newRow("the installed icon") << monitor << "Icon"
                                        << "qev";
    QTest::newRow("menu") << monitor << "Categories"
                          << "Science;";
    QTest::newRow("no terminal") << monitor << "Terminal"
                                 << "false";
    // What a file manager offers to open a log with.
    const QString review = QStringLiteral("qev-review.desktop");
    QTest::newRow("review: its name") << review << "Name"
                                      << "QEV log review";
    QTest::newRow("review: the file alone") << review << "Exec"
                                            << "qev --review %f";
    QTest::newRow("review: logs and CSV files") << review << "MimeType"
                                                << "text/csv;text/x-log;text/plain;";
    QTest::newRow("review: not in the menu") << review << "NoDisplay"
                                             << "true";
    QTest::newRow("review: the installed icon") << review << "Icon"
                                                << "qev";
}

void TestInstall::desktopEntry()
{
    QFETCH(QString, entry);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFile file(installed(QStringLiteral("share/applications/") + entry));
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    QCOMPARE(lines.value(0), QStringLiteral("[Desktop Entry]"));
    QStringList found;
    for (const QString &line : lines) {
        if (line.startsWith(key + u'='))
            found << line.mid(key.size() + 1);
    }
    QCOMPARE(found, QStringList{value});
}

void TestInstall::startsThroughTheLinkAndFindsItsIcons()
{
    // The installed simulator on port 1: the program opens its port without a
    // message box, which would hold its start-up before the lights load.
    ModsimProcess sim(1, 3, installed(QStringLiteral("lib/qev/modsim")));
    QVERIFY(sim.start());
    FolderWatch icons(installed(QStringLiteral("lib/qev/icons")));
    QVERIFY(icons.isValid());

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_scratch.path()); // never the real settings
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_scratch.filePath(QStringLiteral("data")));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(installed(QStringLiteral("bin/qev")), {});
    QVERIFY(program.waitForStarted(30000));

    QTRY_VERIFY_WITH_TIMEOUT(icons.openedAndRead(QStringLiteral("redlight.bmp")) ||
                                 program.state() == QProcess::NotRunning,
                             30000);
    QVERIFY2(program.state() == QProcess::Running, "the installed program ended at start-up");
    QVERIFY(icons.openedAndRead(QStringLiteral("redlight.bmp")));

    // Still up through its first polling cycles.
    QTest::qWait(1500);
    QCOMPARE(program.state(), QProcess::Running);
    program.terminate();
    if (!program.waitForFinished(10000))
        program.kill();
}

void TestInstall::demoRunsTheInstalledSimulator()
{
    // As the README tells an operator to try it after installing.
    QTemporaryDir runtime;
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_scratch.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_scratch.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(installed(QStringLiteral("bin/qev")), {QStringLiteral("--demo")});
    QVERIFY(program.waitForStarted(30000));
    // The child is the simulator once it has exec'd it; before that it is a
    // copy of the program.
    qint64 sim = 0;
    QTRY_VERIFY_WITH_TIMEOUT((sim = Processes::children(program.processId()).value(0)) != 0 &&
                                 Processes::arguments(sim).value(0).endsWith(u"/modsim"),
                             30000);
    const QStringList args = Processes::arguments(sim);
    QCOMPARE(args.value(0), installed(QStringLiteral("lib/qev/modsim")));
    // Up, with port 1 open on it, before it is asked to end.
    QTRY_VERIFY_WITH_TIMEOUT(Processes::holdsOpen(program.processId(), args.value(2)), 30000);
    program.terminate();
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(Processes::gone(sim), 30000);
}

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
