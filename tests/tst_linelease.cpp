// SPDX-License-Identifier: GPL-3.0-or-later
// Who gets the line when several parts of the program ask for it within one
// cycle's time: the reads of the polling, the Comm Port command and the
// calibration session's line changes, over a scripted port.
#include "calibration/calibrationsession.h"
#include "calibration/coefficientstore.h"
#include "link/readmodule.h"
#include "linkrig.h"
#include "pollingrig.h"
#include "recordingcalibrationdisplay.h"
#include "syncwait.h"
#include "tempsettings.h"
#include "ui/line/commportcommand.h"

#include <QTest>
#include <list>

namespace {

// The words returned here are what the expected logs in the rows are written in, so changing one
// means changing the rows.
const char *stateName(LineState s)
{
    switch (s) {
    case LineState::Closed:
        return "closed";
    case LineState::Opening:
        return "opening";
    case LineState::Open:
        return "open";
    case LineState::SwitchingSpeed:
        return "switching";
    case LineState::Lost:
        break;
    }
    return "lost";
}

const char *readsName(ReadsState s)
{
    // No default label is used, so a compiler can warn when a state is added and not named here.
    switch (s) {
    case ReadsState::Off:
        return "reads off";
    case ReadsState::Starting:
        return "reads starting";
    case ReadsState::On:
        return "reads on";
    case ReadsState::Ending:
        break;
    }
    return "reads ending";
}

// The polling rig with a calibration session on the same line, and one log of
// everything that happens on the line, in the order it happens.
struct LeaseRig : PollingRig
{
    LeaseRig()
    {
        package.replies['1'] = "*+02612.50\r";
        // The command is logged before the reply is made, so it stands ahead of whatever the reply
        // leads to. chopped(1) takes off the closing carriage return: "$3RD\r" is logged as "cmd
        // $3RD".
        comm.setResponder([this](const QByteArray &c) {
            log << QStringLiteral("cmd ") + QString::fromLatin1(c.chopped(1));
            return package(c);
        });
        QObject::connect(&link, &SerialLink::stateChanged, &link,
                         [this](LineState s) { log << QString::fromLatin1(stateName(s)); });
        QObject::connect(&session, &CalibrationSession::readsStateChanged, &session,
                         [this](ReadsState s) { log << QString::fromLatin1(readsName(s)); });
        dialogs.onInput = [this](const QString &) { log << QStringLiteral("box"); };
        dialogs.onMessage = [this](const QString &text) { log << text; };
        dialogs.inputAnswers << QStringLiteral("1") << QStringLiteral("1");
    }

    // Turns one word of a row into a request. Steps that run as a task are stored and started at
    // the bottom; the others act at once and return before that, since they add nothing to the
    // list.
    void ask(const QString &what)
    {
        if (what == u"read3" || what == u"read5") {
            // The last character of the step is the module address, so "read5" asks module 5.
            running.push_back(ReadAndForget(link, what.back()));
        } else if (what == u"commport") {
            running.push_back(CommPortCommand(link, dialogs));
        } else if (what == u"silent5") {
            package.replies['5'] = "";
            return;
        } else if (what == u"cycle") {
            poller.PollCycle();
            return;
        } else if (what == u"calBegin") {
            session.begin();
            return;
        } else if (what == u"calOn") {
            session.switchReadsOn();
            return;
        } else if (what == u"calOff") {
            session.switchReadsOff();
            return;
        } else {
            QFAIL(qPrintable(QStringLiteral("no such step: ") + what));
        }
        // The task is started only when it is in the list, so it already has its lasting place
        // when it first waits for the line.
        running.back().start();
    }

    // True when nothing is left to happen: the tasks are done, the line is free, no cycle runs and
    // the reads are at rest, either on or off. Leaving out one of these could end the wait early
    // and compare half a log.
    bool settled() const
    {
        for (const Task<void> &t : running)
            if (!t.done())
                return false;
        return !link.leased() && !poller.cycleInProgress() &&
               session.readsState() != ReadsState::Starting &&
               session.readsState() != ReadsState::Ending;
    }

    // The reading itself is dropped, as the tests look only at which commands went out and when.
    // The link is taken by reference and must outlive the task.
    static Task<void> ReadAndForget(SerialLink &link, QChar address)
    {
        (void)co_await ReadModule(link, address);
    }

    TempSettings settings;
    CoefficientStore store;
    RecordingCalibrationDisplay calDisplay;
    // It is built from store and calDisplay, and members are initialised in the order they are
    // declared, so it must stay below both.
    CalibrationSession session{rec, link, store, model, calDisplay, notices};
    // The tasks are kept here until the rig goes, because destroying one that still waits
    // withdraws its request. A list leaves the earlier tasks where they are when another is added.
    std::list<Task<void>> running;
    QStringList log;
};

} // namespace

class TestLineLease : public QObject
{
    Q_OBJECT

private slots:
    void grantedInRequestOrder_data();
    void grantedInRequestOrder();
    void withdrawnRequestLeavesTheQueue();
    void turnGivenToOneThatWentAwayIsPassedOn();
};

void TestLineLease::grantedInRequestOrder_data()
{
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QStringList>("happened");

    // Every row starts with something that takes the line (a read, a cycle
    // with flow and pH on), so that everything after it is asked for while
    // the line is taken, within one cycle.
    QTest::newRow("Comm Port between two reads")
        << QStringList{"read3", "commport", "read5"}
        << QStringList{"cmd $3RD", "closed", "box", "opening", "open", "cmd $5RD"};
    // The same three requests as in the row above, with the last two swapped: now the port closes
    // only after both reads.
    QTest::newRow("a read asked first goes first")
        << QStringList{"read3", "read5", "commport"}
        << QStringList{"cmd $3RD", "cmd $5RD", "closed", "box", "opening", "open"};
    // With flow and pH on, a cycle reads modules 5 and 6. The speed change asked for meanwhile has
    // to wait for both commands, not slip in after the first.
    QTest::newRow("no line change between two reads of a cycle")
        << QStringList{"cycle", "calBegin"} << QStringList{"cmd $5RD", "cmd $6RD", "switching"};
    // Module 5 answers with nothing, so the cycle reports the flow module and lets go of the line.
    // The Comm Port command gets its turn there, and the read of module 6 follows when the port is
    // open again.
    QTest::newRow("a cycle's failure gives the line back while it is told")
        << QStringList{"silent5", "cycle", "commport"}
        << QStringList{
               "cmd $5RD", "NO VALID RETURN FROM FLOW MODULE", "closed", "box", "opening", "open",
               "cmd $6RD"};
    // The one "$5RD" belongs to read5. Had the cycle run, a "$6RD" would be in the log too.
    QTest::newRow("a cycle that finds the line taken does not start")
        << QStringList{"read3", "cycle", "read5"} << QStringList{"cmd $3RD", "cmd $5RD"};
    // "reads starting" comes before "switching" because the session changes its state when asked,
    // while the line change still waits for its turn. The read asked last goes out after "reads
    // on".
    QTest::newRow("calibration line, then reads on, then a read at its speed")
        << QStringList{"read3", "calBegin", "calOn", "read5"}
        << QStringList{"cmd $3RD", "reads starting", "switching", "opening",
                       "open",     "reads on",       "cmd $5RD"};
    // Switched off while still starting, the reads go to ending without ever being on, yet the
    // line change already asked for is carried through to "open".
    QTest::newRow("reads on and off before the line came free")
        << QStringList{"read3", "calBegin", "calOn", "calOff"}
        << QStringList{"cmd $3RD", "reads starting", "reads ending", "switching",
                       "opening",  "open",           "reads off"};
    // The session's two states are logged at once, ahead of the line work. On the line the Comm
    // Port command comes first, then the calibration change; the cycle sends no command, as it
    // found the line taken.
    QTest::newRow("Comm Port, calibration on and off and a cycle in one cycle")
        << QStringList{"read3", "commport", "calBegin", "calOn", "cycle", "calOff"}
        << QStringList{"cmd $3RD", "reads starting", "reads ending", "closed",
                       "box",      "opening",        "open",         "switching",
                       "opening",  "open",           "reads off"};
}

void TestLineLease::grantedInRequestOrder()
{
    QFETCH(QStringList, asked);
    QFETCH(QStringList, happened);

    LeaseRig rig;
    QVERIFY(rig.link.OpenPort().ok());
    rig.switchOn(Channel::Flow);
    rig.switchOn(Channel::Ph);
    // The setup above has changed the line's state and may have logged it; the rows list only what
    // their own steps cause.
    rig.log.clear();
    // The steps are asked one after the other without turning the event loop, so the later ones
    // meet a line that is still taken.
    for (const QString &step : asked)
        rig.ask(step);
    turnEventLoopUntil([&rig] { return rig.settled(); });
    QCOMPARE(rig.log, happened);
}

void TestLineLease::withdrawnRequestLeavesTheQueue()
{
    LeaseRig rig;
    QVERIFY(rig.link.OpenPort().ok());
    rig.ask(QStringLiteral("read3"));
    {
        Task<void> waiting = LeaseRig::ReadAndForget(rig.link, u'5');
        waiting.start();
        // The first read holds the line and is not counted as waiting, so the count is one, not
        // two.
        QCOMPARE(rig.link.waiting(), std::size_t{1});
    } // gone before its turn came
    QCOMPARE(rig.link.waiting(), std::size_t{0});
    rig.ask(QStringLiteral("read5"));
    turnEventLoopUntil([&rig] { return rig.settled(); });
    // A single "$5RD" shows that the withdrawn read sent nothing and that the later one did get
    // its turn.
    QCOMPARE(rig.comm.commands(), (QList<QByteArray>{"$3RD\r", "$5RD\r"}));
}

void TestLineLease::turnGivenToOneThatWentAwayIsPassedOn()
{
    // The line is handed over by a queued call; a waiter destroyed after its
    // turn came but before it ran must not keep the line for ever.
    LeaseRig rig;
    QVERIFY(rig.link.OpenPort().ok());
    // The test holds the lease itself, so it can choose the moment at which the turn passes on.
    std::optional<LineLease> held;
    sync(takeLease(rig.link, held));
    QVERIFY(rig.link.leased());
    {
        Task<void> second = LeaseRig::ReadAndForget(rig.link, u'5');
        second.start();
        QCOMPARE(rig.link.waiting(), std::size_t{1});
        held.reset(); // its turn comes, by a call not yet run
        // No longer waiting, but the line is still leased: the turn has been given to the second
        // read, which has not yet run.
        QCOMPARE(rig.link.waiting(), std::size_t{0});
        QVERIFY(rig.link.leased());
    } // and it goes away first
    QVERIFY(!rig.link.leased());
    rig.ask(QStringLiteral("read3"));
    turnEventLoopUntil([&rig] { return rig.settled(); });
    // Only the new read sent a command; the one that went away never reached the port.
    QCOMPARE(rig.comm.commands(), QList<QByteArray>{"$3RD\r"});
}

QTEST_GUILESS_MAIN(TestLineLease)
#include "tst_linelease.moc"
