// SPDX-License-Identifier: GPL-3.0-or-later
// Failures leave the model as notices: what each presenter does with one,
// and that whatever raised it goes on only once it is acknowledged.
#include "boxnotices.h"
#include "core/apptexts.h"
#include "pollingrig.h"
#include "syncwait.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Raises one notice and notes when it went on.
Task<void> raiseAndGoOn(Notices &notices, QStringList &log)
{
    // The log is held by reference and must outlive the coroutine. An entry goes in on either side
    // of the co_await, so a log of just "raised" shows the coroutine suspended at the notice.
    log << QStringLiteral("raised");
    co_await notices.raise(NoticeSource::PhModule, QStringLiteral("text"), QStringLiteral("title"));
    log << QStringLiteral("went on");
}

} // namespace

class TestNotices : public QObject
{
    Q_OBJECT

private slots:
    void boxPresenterHoldsUntilTheBoxCloses();
    void heldAcknowledgementResumesOnce();
    void lateAcknowledgementResumesNobody();
    void noPresenterGoesOnAtOnce();
    void listenersHearEveryNotice();
    void reporterTurnsMessagesIntoNotices();
    void failedReadSwitchesOffOnlyAfterTheAcknowledgement();
};

void TestNotices::boxPresenterHoldsUntilTheBoxCloses()
{
    ScriptedDialogs dialogs;
    BoxNotices notices{dialogs};
    QStringList log;
    // The hook writes into the same list as the coroutine, so one comparison proves the order: box
    // shown first, coroutine resumed second.
    dialogs.onMessage = [&log](const QString &text) { log << QStringLiteral("box ") + text; };
    Task<void> t = raiseAndGoOn(notices, log);
    t.start();
    // The event loop has not been turned since start(), so with this presenter the whole wait has
    // to finish inside that call.
    QVERIFY(t.done());
    QCOMPARE(log, (QStringList{"raised", "box text", "went on"}));
    QCOMPARE(dialogs.messages, (QList<ScriptedDialogs::Shown>{{"text", "title"}}));
}

void TestNotices::heldAcknowledgementResumesOnce()
{
    RecordingPresenter presenter;
    // With hold set, the presenter keeps the acknowledgement in its held list instead of calling
    // it, which leaves the moment of resuming to the test.
    presenter.hold = true;
    Notices notices(&presenter);
    QStringList log;
    Task<void> t = raiseAndGoOn(notices, log);
    t.start();
    QVERIFY(!t.done());
    QCOMPARE(log, QStringList{"raised"});
    QCOMPARE(presenter.texts(), QStringList{"text"});
    // A copy of the callback, taken beforehand, lets the test call the same acknowledgement again
    // whatever acknowledgeOne() does to the held list.
    NoticePresenter::Acknowledge ack = presenter.held.first();
    presenter.acknowledgeOne();
    // Resumed from the event loop, not inside the presenter's call.
    QVERIFY(!t.done());
    ack(); // a second acknowledgement of the same notice changes nothing
    turnEventLoopUntil([&t] { return t.done(); });
    // One more turn after the task is done gives a wrongly queued second resumption its chance to
    // run before the log is compared.
    QCoreApplication::processEvents();
    QCOMPARE(log, (QStringList{"raised", "went on"}));
}

void TestNotices::lateAcknowledgementResumesNobody()
{
    RecordingPresenter presenter;
    presenter.hold = true;
    Notices notices(&presenter);
    QStringList log;
    {
        // The inner scope destroys the suspended task while presenter, notices and log live on, so
        // the callback can still be called and the log still read.
        Task<void> t = raiseAndGoOn(notices, log);
        t.start();
    } // the program ends while the notice is shown
    // The presenter still holds a callback for a coroutine that is gone. Calling it must not add
    // "went on".
    presenter.acknowledgeOne();
    QCOMPARE(log, QStringList{"raised"});
}

void TestNotices::noPresenterGoesOnAtOnce()
{
    Notices notices;
    QStringList log;
    Task<void> t = raiseAndGoOn(notices, log);
    // With nobody to show the notice there is nobody to acknowledge it, so waiting would hang the
    // caller for good. The task must be done when start() returns.
    t.start();
    QVERIFY(t.done());
    QCOMPARE(log, (QStringList{"raised", "went on"}));
}

void TestNotices::listenersHearEveryNotice()
{
    RecordingPresenter presenter;
    Notices notices(&presenter);
    const QDateTime at(QDate(2026, 12, 16), QTime(3, 0, 7));
    // The fixed time has to be set before tell(), which stamps the notice. Both the signal and the
    // presenter can then be checked for exactly that time.
    notices.setNow([at] { return at; });
    QSignalSpy raised(&notices, &Notices::raised);
    // Nothing is awaited here: the signal and the presenter must both have the notice by the time
    // tell() returns.
    notices.tell(NoticeSource::Thermistor2, QStringLiteral("t2"), QStringLiteral("T"));
    QCOMPARE(raised.size(), 1);
    const auto n = raised.first().first().value<Notice>();
    QCOMPARE(n.source, NoticeSource::Thermistor2);
    QCOMPARE(n.text, QStringLiteral("t2"));
    QCOMPARE(n.title, QStringLiteral("T"));
    QCOMPARE(n.at, at);
    QCOMPARE(presenter.presented.size(), 1);
    QCOMPARE(presenter.presented.first().at, at);
}

void TestNotices::reporterTurnsMessagesIntoNotices()
{
    RecordingPresenter presenter;
    Notices notices(&presenter);
    NoticeReporter reporter(notices, NoticeSource::Publishing);
    // The call goes through the base interface, which passes only text and title. The source in
    // the resulting notice can therefore come only from the reporter's constructor.
    MessageReporter &asReporter = reporter;
    asReporter.message(QStringLiteral("broker gone"), AppTexts::AppTitle);
    QCOMPARE(presenter.presented.size(), 1);
    QCOMPARE(presenter.presented.first().source, NoticeSource::Publishing);
    QCOMPARE(presenter.presented.first().title, AppTexts::AppTitle);
}

void TestNotices::failedReadSwitchesOffOnlyAfterTheAcknowledgement()
{
    // The flow module is silent: the cycle holds at the notice (nothing more
    // is sent, the channel stays on), and goes on once it is acknowledged.
    PollingRig rig;
    RecordingPresenter presenter;
    presenter.hold = true;
    rig.notices.notices.setPresenter(&presenter);
    // An empty reply plays the silent module. The key '5' is the address in the command "$5RD\r"
    // expected below.
    rig.package.replies['5'] = "";
    rig.switchOn(Channel::Flow);
    // A second channel is switched on so that there is something left to poll. Its command
    // "$6RD\r" shows whether the cycle has gone past the notice.
    rig.switchOn(Channel::Ph);
    rig.poller.PollCycle();
    turnEventLoopUntil([&presenter] { return !presenter.held.isEmpty(); });
    QCOMPARE(presenter.texts(), QStringList{AppTexts::FlowFail});
    QCOMPARE(presenter.presented.first().source, NoticeSource::FlowModule);
    QCOMPARE(presenter.presented.first().title, AppTexts::AppTitle);
    QVERIFY(rig.model.channelOn(Channel::Flow));
    QCOMPARE(rig.comm.commands(), QList<QByteArray>{"$5RD\r"});
    QVERIFY(rig.poller.cycleInProgress());
    rig.poller.PollCycle(); // a tick meanwhile starts nothing
    QCOMPARE(rig.comm.commands(), QList<QByteArray>{"$5RD\r"});

    presenter.acknowledgeOne();
    // Acknowledging only lets the cycle resume later from the event loop, so the test waits first
    // for the channel to go off and then for the cycle to end.
    turnEventLoopUntil([&rig] { return !rig.model.channelOn(Channel::Flow); });
    QCOMPARE(rig.display.log, QStringList{"off: Flow"});
    turnEventLoopUntil([&rig] { return !rig.poller.cycleInProgress(); });
    // Each command appears once: the failed read is not repeated after the acknowledgement, and
    // the tick made during the wait left nothing behind.
    QCOMPARE(rig.comm.commands(), (QList<QByteArray>{"$5RD\r", "$6RD\r"}));
}

QTEST_GUILESS_MAIN(TestNotices)
#include "tst_notices.moc"
