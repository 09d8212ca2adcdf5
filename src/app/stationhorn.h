// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "alarms/alarmdefinitions.h"
#include "core/clock.h"

#include <QObject>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>

struct AlarmTransition;
struct StationCore;
class AlarmEngine;
class QSoundEffect;
class QTimer;

// The horn: while an alarm of the chosen priority (or a more urgent one) is
// in alarm and nobody has acknowledged it, a sound every few seconds, timed
// on the monotonic clock. Silence quiets it until a new alarm it sounds for
// comes (one not in alarm at Silence: a chattering one stays quiet, as the
// bell does); acknowledging quiets it for that alarm. An alarm whose
// condition went before it was acknowledged no longer sounds: there is
// nothing left to run to. The sound is a WAV where the system has a sound
// device, else the system bell.
class StationHorn : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        bool on = false;
        AlarmPriority priority = AlarmPriority::High;
        std::chrono::milliseconds repeat{5000};
    };
    // The stored options.
    static Options stored();

    StationHorn(StationCore &station, AlarmEngine &engine, QObject *parent = nullptr);
    ~StationHorn() override;

    void setOptions(const Options &options);
    Options options() const { return m_options; }
    // What sounds, unless set the WAV or the bell.
    void setSound(std::function<void()> sound) { m_sound = std::move(sound); }
    // How often the horn looks at the clock; a fraction of a second unless set.
    void setCheckInterval(std::chrono::milliseconds interval);

    // Silence, from the alarm list.
    void silence();
    bool silenced() const { return m_silenced; }
    // Whether an alarm the horn sounds for waits to be acknowledged.
    bool calling() const;
    // Whether the horn sounds for alarms of the priority.
    bool covers(AlarmPriority priority) const;

private:
    void transition(const AlarmTransition &transition);
    void check();
    void sound();

    Clock &m_clock;
    AlarmEngine &m_engine;
    Options m_options;
    QTimer *m_timer;
    std::function<void()> m_sound;
    QSoundEffect *m_effect = nullptr; // made on the first sound, where a device exists
    bool m_silenced = false;
    QStringList m_quietTags; // in alarm when Silence was pressed
    std::optional<Clock::Monotonic> m_lastSound;
};
