// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/clock.h"
#include "core/clockstep.h"
#include "core/notices.h"
#include "link/seriallink.h"
#include "modules.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <array>
#include <deque>
#include <functional>

// How one exchange ended, as an operator hunting a bad module needs to know
// it. Everything but Valid and NoReply is a bad reply.
enum class ExchangeOutcome
{
    Valid,         // a frame with a number
    NoReply,       // not one byte within the reply wait
    Question,      // the module answered "?": it did not take the command
    EmptyField,    // a frame too short to hold a value
    NoNumber,      // a frame whose value is no number
    Unframed,      // bytes, but no whole frame among them
    TrailingBytes, // a frame with bytes after its carriage return
    Overflow,      // more bytes than the receive buffer holds: a babbling line
};
inline constexpr int ExchangeOutcomeCount = 8;

// Counts per module since the last reset.
struct ModuleStatistics
{
    Module module = Module::Flow;
    quint64 valid = 0;
    quint64 noReply = 0;
    // Indexed by ExchangeOutcome; Valid and NoReply stay 0 here.
    std::array<quint64, ExchangeOutcomeCount> bad{};
    // Bytes drained ahead of the reply's own frame: a reply that came too
    // late for its exchange, or noise.
    quint64 lateBytes = 0;
    QDateTime lastGood;

    quint64 badTotal() const;
};

// One exchange in the traffic view.
struct TrafficEntry
{
    QDateTime at;
    Module module = Module::Flow;
    QString command;
    QByteArray drained;
    ExchangeOutcome outcome = ExchangeOutcome::NoReply;
};

// A loss of the line and its return (an invalid return time while it is
// still away).
struct LineOutage
{
    QDateTime lost;
    QDateTime back;
};

// The wall clock set while the statistics ran: when it was seen and by how
// much (positive: forward), so that a reader of stamps that jump knows why.
struct ClockStep
{
    QDateTime seen;     // the wall clock's time just after the step
    qint64 seconds = 0; // wall clock minus monotonic clock, rounded
};

// What the line did, per module, for the Line window and the plant: every
// exchange counted by its outcome, the last exchanges kept as they went,
// the losses of the line and its returns.
class LineStatistics : public QObject
{
    Q_OBJECT
public:
    static constexpr std::size_t TrafficKept = 200;

    using Now = std::function<QDateTime()>;
    static constexpr qsizetype ClockStepsKept = 20;

    // Steps of the wall clock are found against the system's monotonic clock.
    explicit LineStatistics(Now now, QObject *parent = nullptr);
    // Both readings from the clock given (a test's fake one).
    explicit LineStatistics(const Clock &clock, QObject *parent = nullptr);

    // Counts what the link tells of its exchanges and of its state.
    void watch(SerialLink &link);

    // The outcome of an exchange, from what the drain took, what the link
    // made of it and what the read cut out of that.
    static ExchangeOutcome classify(const QByteArray &drained, const QString &reply,
                                    const ReadResult &parsed);
    // How many bytes came ahead of the frame that was taken as the reply.
    static int bytesAhead(const QByteArray &drained);

    void record(const LineExchange &exchange);
    void lineStateChanged(LineState state);
    void reset();

    // In the order of the module table: the polled ones, then the
    // calibration module.
    const std::array<ModuleStatistics, ModuleCount> &modules() const { return m_modules; }
    const ModuleStatistics &module(Module module) const;
    const std::deque<TrafficEntry> &traffic() const { return m_traffic; }
    const QList<LineOutage> &outages() const { return m_outages; }
    int reconnects() const;
    // Since the last reset, the oldest first.
    const QList<ClockStep> &clockSteps() const { return m_clockSteps; }
    QDateTime since() const { return m_since; }

    // The statistics as the plant gets them (JSON, UTF-8).
    QByteArray json(LineState state) const;

    // For the operator: the name of a module, of an outcome; the bytes with
    // carriage returns, line feeds and anything unprintable escaped.
    static QString moduleName(Module module);
    static QString outcomeName(ExchangeOutcome outcome);
    static QString escaped(const QByteArray &bytes);

signals:
    // Anything changed; the window redraws at most once a second anyway.
    void changed();
    void exchangeRecorded(const TrafficEntry &entry);

private:
    using Monotonic = std::function<Clock::Monotonic()>;
    LineStatistics(Now now, Monotonic monotonic, QObject *parent);
    // The wall clock now, with a step since the last look noted.
    QDateTime look();

    Now m_now;
    Monotonic m_monotonic;
    ClockStepWatch m_stepWatch;
    QList<ClockStep> m_clockSteps;
    QDateTime m_since;
    std::array<ModuleStatistics, ModuleCount> m_modules{};
    std::deque<TrafficEntry> m_traffic;
    QList<LineOutage> m_outages;
};
