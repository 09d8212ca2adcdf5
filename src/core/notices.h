// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "operatordialogs.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#ifndef Q_MOC_RUN
#include <coroutine>
#endif
#include <functional>
#include <memory>

// Who a failure is about: the line itself, one of the modules, or one of the
// parts of the program that keep files.
enum class NoticeSource
{
    Line,              // the port: not open, could not be opened
    FlowModule,        // address 5
    PhModule,          // address 6
    Thermistor1,       // address 1 at the normal line settings
    Thermistor2,       // address 2
    Thermistor3,       // address 3
    CalibrationModule, // address 1 at the calibration line settings
    CalibrationStore,  // where the coefficients are saved
    Settings,          // the settings file itself
    Logging,           // the log file
    Publishing,        // the broker and the publishing queue
    AlarmJournal,      // where alarm transitions are kept
    TrendFile,         // where the trend graph's last day is kept
    NotesJournal,      // where operators' notes are kept
};

// A failure as it leaves the part of the program that met it: what failed,
// the text and title an operator is shown, and when.
struct Notice
{
    NoticeSource source = NoticeSource::Line;
    QString text;
    QString title;
    QDateTime at;
};

// Decides what the operator gets of a notice, and acknowledges it: at once,
// or when the operator has seen it. Whatever raised the notice goes on only
// after the acknowledgement, so every notice presented must be acknowledged
// (once; a second acknowledgement does nothing).
class NoticePresenter
{
public:
    using Acknowledge = std::function<void()>;
    virtual ~NoticePresenter() = default;
    virtual void present(const Notice &notice, Acknowledge acknowledge) = 0;
};

// The modal box an operator at the screen answers: the notice's text and
// title with an OK button only, acknowledged when the box is closed.
class BoxPresenter : public NoticePresenter
{
public:
    explicit BoxPresenter(MessageReporter &boxes) : m_boxes(boxes) {}
    void present(const Notice &notice, Acknowledge acknowledge) override;

private:
    MessageReporter &m_boxes;
};

// Nobody is at the screen: every notice is acknowledged as it comes, so
// nothing waits for an answer. Whoever listens to the notices (the status
// bar, the Line window) keeps the record of it.
class ImmediatePresenter : public NoticePresenter
{
public:
    void present(const Notice &, Acknowledge acknowledge) override { acknowledge(); }
};

#ifndef Q_MOC_RUN
namespace notice_detail {
struct Waiting
{
    bool acknowledged = false;
    std::coroutine_handle<> waiter;
    // A late acknowledgement resumes the waiter by a queued call through
    // this, so that it never runs inside the presenter's own call, and
    // never after the waiter is gone.
    QObject receiver;
};
} // namespace notice_detail

// co_await on a raised notice: goes on once it is acknowledged (at once when
// the presenter acknowledged it while presenting, otherwise from the event
// loop). A coroutine destroyed while it waits is never resumed by a late
// acknowledgement.
class Acknowledgement
{
public:
    explicit Acknowledgement(std::shared_ptr<notice_detail::Waiting> state)
        : m_state(std::move(state))
    {
    }
    Acknowledgement(Acknowledgement &&) = default;
    ~Acknowledgement() = default;
    Acknowledgement(const Acknowledgement &) = delete;
    Acknowledgement &operator=(const Acknowledgement &) = delete;
    bool await_ready() const noexcept { return m_state->acknowledged; }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { m_state->waiter = waiter; }
    void await_resume() const noexcept {}

private:
    std::shared_ptr<notice_detail::Waiting> m_state;
};
#else
class Acknowledgement;
#endif

// Where the model's failures go. The assembly gives it the presenter that
// suits the program's mode; listeners (a status line, an alarm list) hear of
// every notice as it is raised, whoever presents it.
class Notices : public QObject
{
    Q_OBJECT
public:
    using Now = std::function<QDateTime()>;

    explicit Notices(NoticePresenter *presenter = nullptr, QObject *parent = nullptr);

    void setPresenter(NoticePresenter *presenter) { m_presenter = presenter; }
    // Stamps each notice; the system clock when unset.
    void setNow(Now now) { m_now = std::move(now); }

    // Presents the notice; co_await the result to go on only once it is
    // acknowledged. Without a presenter a notice is acknowledged at once.
    [[nodiscard]] Acknowledgement raise(NoticeSource source, const QString &text,
                                        const QString &title);
    // Presents the notice where nothing has to wait for its acknowledgement.
    void tell(NoticeSource source, const QString &text, const QString &title);

signals:
    void raised(const Notice &notice);

private:
    NoticePresenter *m_presenter;
    Now m_now;
};

// A part that reports through a MessageReporter (the publisher) reports
// through this into the notices, as the given source.
class NoticeReporter : public MessageReporter
{
public:
    NoticeReporter(Notices &notices, NoticeSource source) : m_notices(notices), m_source(source) {}
    void message(const QString &text, const QString &title) override
    {
        m_notices.tell(m_source, text, title);
    }

private:
    Notices &m_notices;
    NoticeSource m_source;
};
