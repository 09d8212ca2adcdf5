// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "alarmdefinitions.h"
#include "alarmdefinitiontext.h"
#include "alarmstate.h"
#include "hourlyrate.h"
#include "measure/modules.h"
#include "measure/readings.h"

#include "core/clock.h"
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <chrono>
#include <deque>
#include <optional>
#include <variant>
#include <vector>

// What a system condition is about: a module (a communication fault), a
// quantity (a stale value), or nothing more than its kind (the others).
using ConditionSubject = std::variant<std::monostate, Module, Quantity>;

// Judges every accepted reading against the limits defined on its quantity,
// and the program's own conditions as they are told, and keeps each alarm's
// state. Runs on the UI thread: a reading costs one table lookup and a few
// comparisons per limit defined on it; nothing here waits.
class AlarmEngine : public QObject, public ReadingListener
{
    Q_OBJECT
public:
    static constexpr std::chrono::minutes MinShelf{10};
    static constexpr std::chrono::minutes MaxShelf{24 * 60};

    explicit AlarmEngine(const Clock &clock, QObject *parent = nullptr);

    // Puts definitions in force (they are valid: see validate()). Each
    // limit or system alarm added, changed or removed is a DefinitionChanged
    // transition by who, unless the definitions are only what a start puts
    // in force (asChange false); alarms whose definition stays keep their
    // state.
    void setDefinitions(const AlarmDefinitions &definitions, const QString &who = {},
                        bool asChange = true);
    const AlarmDefinitions &definitions() const { return m_definitions; }

    // ReadingListener: a reading taken. A total is judged by how fast it
    // grows: the limits on it are in litres an hour (see HourlyRate).
    void readingAccepted(Quantity quantity, double value) override;
    void cycleFinished(const CycleReadings &) override {}

    // A system condition came or went: a module's fault, a quantity's
    // staleness, the others about nothing more. Its delay counts from
    // `since` when that is given (a fault seen a moment after it began),
    // else from now.
    void setCondition(SystemCondition condition, ConditionSubject subject, bool present,
                      std::optional<Clock::Monotonic> since = std::nullopt);
    // Delays that ran out, shelves that ended, chattering that quietened:
    // once a cycle, and whenever the clock may have moved.
    void tick();

    // How many raises in how long make an alarm chattering, and how long
    // it is then held raised after its last one (ChatterLimits' defaults
    // until set).
    void setChatterLimits(const ChatterLimits &limits) { m_chatter = limits; }
    const ChatterLimits &chatterLimits() const { return m_chatter; }

    // The operator's actions; false when the alarm is not in a state they
    // apply to (or, for a shelf, the time is out of 10 min to 24 h).
    bool acknowledge(const QString &tag, const QString &who);
    int acknowledgeAll(const QString &who);
    bool shelve(const QString &tag, std::chrono::minutes duration, const QString &note,
                const QString &who);
    bool unshelve(const QString &tag, const QString &who);
    bool removeFromService(const QString &tag, const QString &note, const QString &who);
    bool returnToService(const QString &tag, const QString &who);

    // Every defined alarm; the ones not normal; one by its tag.
    QList<AlarmStatus> alarms() const;
    QList<AlarmStatus> activeSet() const;
    std::optional<AlarmStatus> status(const QString &tag) const;
    // The highest priority of an alarm in alarm (active or returned,
    // unacknowledged or not) on the quantity; none when it is in none.
    std::optional<AlarmPriority> quantityAlarm(Quantity quantity) const;
    bool anyUnacknowledged() const;

    // What is shelved or out of service, and what waits for an operator
    // (unacknowledged, latched), and setting it so again at start. A shelf
    // keeps its end on the wall clock over the restart, so one whose time
    // ran out meanwhile ends at once.
    QList<HeldAlarm> held() const;
    void restoreHeld(const QList<HeldAlarm> &held);

    // The tags the program gives its alarms.
    static QString limitTag(Quantity quantity, AlarmLimit limit);
    static QString systemTag(SystemCondition condition, ConditionSubject subject);

signals:
    void transition(const AlarmTransition &transition);
    // What held() gives may have changed: to be stored for a restart.
    void heldChanged();
    // Something the list or the indicator shows changed.
    void changed();

private:
    struct Alarm
    {
        QString tag;
        QString description;
        bool isLimit = false;
        LimitDefinition limit;
        SystemDefinition system;
        ConditionSubject subject;
        // The condition before the delays: the value beyond the limit, kept
        // until it is back inside by the deadband, or the system condition
        // as told.
        bool detected = false;
        Clock::Monotonic detectedAt{}; // when detected last changed
        bool conditionPresent = false; // the condition after the delays
        std::optional<double> lastValue;
        AlarmState state = AlarmState::Normal;
        bool latched = false;
        QDateTime since;
        std::optional<double> value;
        // A shelf ends by the monotonic clock; the wall clock's end is
        // what the list shows and a restart keeps, moved with the clock
        // when that is set.
        Clock::Monotonic shelfEnds{};
        QDateTime shelvedUntil;
        QString note;
        // The raises within the chattering window; while chattering the
        // alarm is held raised until quiet for ChatterLimits::quiet.
        std::deque<Clock::Monotonic> raises;
        bool chattering = false;
    };
    // One reading of both clocks: the wall clock stamps, the monotonic one
    // times.
    struct Instant
    {
        QDateTime wall;
        Clock::Monotonic mono;
    };

    AlarmPriority priority(const Alarm &a) const;
    std::chrono::seconds onDelay(const Alarm &a) const;
    std::chrono::seconds offDelay(const Alarm &a) const;
    std::optional<double> limitValue(const Alarm &a) const;
    // The time of an evaluation, taken from the clocks the first time it
    // is needed.
    class Moment
    {
    public:
        explicit Moment(const AlarmEngine &engine) : m_engine(&engine) {}
        explicit Moment(const Instant &at) : m_at(at), m_taken(true) {}
        const Instant &get()
        {
            if (!m_taken) {
                m_at = m_engine->instant();
                m_taken = true;
            }
            return m_at;
        }

    private:
        const AlarmEngine *m_engine = nullptr;
        Instant m_at;
        bool m_taken = false;
    };
    void evaluate(Alarm &a, const Instant &at);
    void evaluate(Alarm &a, Moment &at);
    void conditionChanged(Alarm &a, const Instant &at, const QString &note = {});
    // A raise of the condition: counted for chattering; true when the
    // alarm is chattering now.
    bool countRaise(Alarm &a, const Instant &at);
    QDateTime shelfEndShown(const Alarm &a, const Instant &at) const;
    // One transition of the alarm: into state `to` by event, told as a row
    // for the journal and the plant, and as a change to the list.
    void makeTransition(Alarm &a, AlarmEvent event, AlarmState to, const QDateTime &now,
                        const QString &who = {}, const QString &note = {});
    void rebuildIndex();
    // The next delay to run out ends on time, not at the tick after it.
    void armDelayTimer();
    Alarm *find(const QString &tag);
    const Alarm *find(const QString &tag) const;
    AlarmStatus statusOf(const Alarm &a) const;
    QDateTime now() const;
    Instant instant() const;

    const Clock &m_clock;
    QTimer m_delayTimer;
    ChatterLimits m_chatter;
    AlarmDefinitions m_definitions;
    std::vector<Alarm> m_alarms;
    // The one lookup a reading costs: the alarms on each side of each quantity.
    std::array<std::array<int, AlarmLimitCount>, QuantityCount> m_limitIndex{};
    std::array<std::optional<double>, QuantityCount> m_lastValues{};
    std::array<HourlyRate, QuantityCount> m_rates{};
};
