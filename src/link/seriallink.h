// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/task.h"
#include "linesettings.h"
#include "linestate.h"
#include "readmodule.h"
#include "serialcomm.h"

#include <QObject>
#include <QString>
#include <chrono>
#ifndef Q_MOC_RUN
#include <coroutine>
#endif
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class Notices;
class SerialLink;

// One exchange as the line saw it and the read made of it: for the line's
// statistics and its traffic view. Only exchanges sent on an open port are
// told.
struct LineExchange
{
    QString command;      // as sent
    QByteArray drained;   // every byte the drain took, as received
    QString reply;        // what GetReply made of them
    bool calibrationLine; // sent at the calibration line settings
    QChar address;        // the module the read asked
    ReadResult parsed;    // what the read cut out of the reply
};

// The right to use the line: whoever holds one may send, wait and drain, or
// close, reopen and switch the line, and nobody else may meanwhile. Given
// back when it goes out of scope.
class [[nodiscard]] LineLease
{
public:
    LineLease() = default;
    explicit LineLease(SerialLink *link) : m_link(link) {}
    LineLease(LineLease &&other) noexcept : m_link(std::exchange(other.m_link, nullptr)) {}
    LineLease &operator=(LineLease &&other) noexcept;
    LineLease(const LineLease &) = delete;
    LineLease &operator=(const LineLease &) = delete;
    ~LineLease() { release(); }
    void release();
    bool held() const { return m_link != nullptr; }

private:
    SerialLink *m_link = nullptr;
};

// The one serial line to the modules: sending a command, collecting one framed
// reply, choosing the port and switching between the normal and the
// calibration line settings. Every exchange and every line change holds a
// lease (co_await link.acquire()); leases are granted strictly in the order
// they were asked for.
class SerialLink : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds ReplyWait{35};

    // How the reply wait passes when it must not wait for the event loop: a
    // fuzzer or a test lets it pass at once, or moves a scripted port's time.
    // Unset (the program), the exchange returns to the event loop and a
    // precise timer ends the wait.
    using Wait = std::function<void(std::chrono::milliseconds)>;

    SerialLink(SerialComm &comm, Notices &notices, QObject *parent = nullptr);
    ~SerialLink() override;

    void setWait(Wait wait) { m_wait = std::move(wait); }

    SerialComm &comm() { return m_comm; }

    class LeaseRequest;
    // co_await link.acquire() gives a LineLease once every lease asked for
    // earlier has been given back. A coroutine destroyed while it waits
    // leaves the queue; one destroyed after its turn came passes it on.
    LeaseRequest acquire();
    // True while a lease is held or asked for: a polling cycle that finds
    // the line so does not start.
    bool leased() const { return m_held || !m_queue.empty(); }
    // How many leases are asked for and not yet granted.
    std::size_t waiting() const { return m_queue.size(); }

    LineState state() const { return m_state; }
    // The settings last selected on the port.
    LineSettingsKind lineSettings() const { return m_lineSettings; }

    // The exchange, for whoever holds a lease. Writes the command if the
    // port is open; otherwise "Port Not open" is raised as a notice, and the
    // exchange goes on once that notice is acknowledged.
    Task<void> SendCommand(const QString &command);
    // Waits the reply wait, then drains: a frame without its carriage return,
    // "TIMEOUT", or empty on a closed port.
    Task<QString> GetReply();
    // The read whose reply that was tells whom it asked and what it made of
    // the reply; the exchange is told then.
    void exchangeRead(QChar address, const ReadResult &parsed);

    // The line work of the "Comm Port" menu command, whose box is the
    // window layer's: the command takes a lease before the box opens and
    // holds it until the port entered has been tried.
    // Closes the port for the operator's choice.
    void closeForPortChoice(const LineLease &lease);
    // Tries the port entered: a port number or a device name. nullopt when
    // the entry names no port; nothing is tried then and the port stays
    // closed. A refusal is not told: the command answers it itself.
    std::optional<OpenResult> openEnteredPort(const LineLease &lease, const QString &entry);
    // Start-up: opens the port with the number and settings in force. A
    // refusal is told; the program then goes on with the port closed.
    OpenResult OpenPort();

    // Line changes, for whoever holds the lease that the first argument
    // proves. None of them tells a failure: the caller knows what to make
    // of it, and says so with openFailureText.
    // Opens the port at the settings in force: Opening, then Open or Closed.
    OpenResult openLine(const LineLease &lease);
    // Opens a line that is down at the settings in force; where it cannot,
    // the line stays as it was (lost stays lost while it is tried again).
    OpenResult reopenDownLine(const LineLease &lease);
    // Closes the port if it is open and selects the calibration settings.
    void selectCalibrationLine(const LineLease &lease);
    // Closes the port, selects the normal settings, opens it again.
    OpenResult restoreNormalLine(const LineLease &lease);
    // The text of a refused open, for a notice or a box.
    QString openFailureText(const OpenResult &result) const;

signals:
    void stateChanged(LineState state);
    // An exchange ended with its drain.
    void exchanged(const LineExchange &exchange);

private:
    friend class LineLease;
    struct Waiter;
    void grantNext();
    void release();
    // openLine without the proof of a lease: start-up, before anyone asks.
    OpenResult openWithState();
    void closeNow(LineState after);
    void setState(LineState state);
    // A port that closed itself since it was last looked at: the device is gone.
    void noticeLoss();

    SerialComm &m_comm;
    Notices &m_notices;
    Wait m_wait;
    bool m_held = false;
    std::deque<Waiter *> m_queue;
    LineState m_state = LineState::Closed;
    LineSettingsKind m_lineSettings = LineSettingsKind::Normal;
    // The command of the exchange in progress; empty when it went nowhere.
    QString m_sent;
    // The exchange drained last, until its read tells what it made of it.
    std::optional<LineExchange> m_drained;
};

#ifndef Q_MOC_RUN
// The awaiter behind acquire().
class SerialLink::LeaseRequest
{
public:
    explicit LeaseRequest(SerialLink &link);
    LeaseRequest(LeaseRequest &&) = delete;
    ~LeaseRequest();
    bool await_ready() noexcept;
    void await_suspend(std::coroutine_handle<> waiting);
    LineLease await_resume() noexcept;

private:
    SerialLink &m_link;
    std::unique_ptr<Waiter> m_waiter;
    bool m_granted = false;
};
#endif // Q_MOC_RUN
