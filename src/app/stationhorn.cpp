// SPDX-License-Identifier: GPL-3.0-or-later
#include "stationhorn.h"

#include "station.h"

#include "alarms/alarmengine.h"
#include "settings/settings.h"

#include <QApplication>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>

namespace {
using namespace std::chrono_literals;
// Often enough that the repeat comes on time to a glance, rarely enough to
// cost nothing.
constexpr std::chrono::milliseconds CheckInterval = 250ms;
} // namespace

StationHorn::Options StationHorn::stored()
{
    const Settings store;
    Options o;
    o.on = store.value(SettingKeys::HornOn).toBool();
    // A stored name that matches no priority counts as High.
    o.priority = AlarmNames::priorityFromName(store.value(SettingKeys::HornPriority).toString())
                     .value_or(AlarmPriority::High);
    // Text that is no number reads as 0, so 0 and -3 both become 5 seconds, while 1 and above are
    // kept.
    const int seconds = store.value(SettingKeys::HornRepeatSeconds).toInt();
    o.repeat = std::chrono::seconds(seconds >= 1 ? seconds : 5);
    return o;
}

StationHorn::StationHorn(StationCore &station, AlarmEngine &engine, QObject *parent)
    : QObject(parent), m_clock(station.clock), m_engine(engine), m_options(stored()),
      m_timer(new QTimer(this))
{
    m_timer->setInterval(CheckInterval);
    connect(m_timer, &QTimer::timeout, this, &StationHorn::check);
    connect(&engine, &AlarmEngine::transition, this, &StationHorn::transition);
    // A change in the alarms runs the same check as the timer, so a new alarm need not wait for
    // the next tick.
    connect(&engine, &AlarmEngine::changed, this, &StationHorn::check);
    if (m_options.on)
        m_timer->start();
}

StationHorn::~StationHorn() = default;

void StationHorn::setOptions(const Options &options)
{
    m_options = options;
    // Forgetting the last sound lets the check below sound at once with the new options, if an
    // alarm calls and the horn is not silenced.
    m_lastSound.reset();
    if (m_options.on)
        m_timer->start();
    else
        m_timer->stop();
    check();
}

void StationHorn::setCheckInterval(std::chrono::milliseconds interval)
{
    // Setting the interval does not start a stopped timer, so a horn that is off stays off.
    m_timer->setInterval(interval);
}

bool StationHorn::covers(AlarmPriority priority) const
{
    // High is the first of the priorities: a chosen priority takes the more
    // urgent ones with it.
    return m_options.on && int(priority) <= int(m_options.priority);
}

void StationHorn::silence()
{
    m_silenced = true;
    // Each press takes a fresh list, so alarms that have gone since an earlier press can end this
    // silence.
    m_quietTags.clear();
    for (const AlarmStatus &a : m_engine.activeSet())
        m_quietTags << a.tag;
}

bool StationHorn::calling() const
{
    if (!m_options.on)
        return false;
    const QList<AlarmStatus> active = m_engine.activeSet();
    return std::any_of(active.begin(), active.end(), [this](const AlarmStatus &a) {
        return a.state == AlarmState::ActiveUnacknowledged && covers(a.priority);
    });
}

void StationHorn::transition(const AlarmTransition &transition)
{
    // A new alarm ends Silence and sounds at once.
    if (transition.event == AlarmEvent::Raised && covers(transition.priority) &&
        !(m_silenced && m_quietTags.contains(transition.tag))) {
        // If Silence was pressed with only A in alarm, A raised again does not get here, but B
        // does. The quiet list has no effect once this flag is false.
        m_silenced = false;
        m_lastSound.reset();
    }
}

void StationHorn::check()
{
    if (m_silenced || !calling()) {
        // With nothing to sound for, the repeat time is forgotten, so the next alarm sounds on its
        // first check.
        m_lastSound.reset();
        return;
    }
    const Clock::Monotonic now = m_clock.monotonic();
    // With a repeat of 5 s and a sound at 0 s, a check at 4.75 s stays quiet and one at 5 s
    // sounds.
    if (m_lastSound && now - *m_lastSound < m_options.repeat)
        return;
    m_lastSound = now;
    sound();
}

void StationHorn::sound()
{
    if (m_sound) {
        m_sound();
        return;
    }
    // Asked at each sound, so an audio device that comes or goes during the run is taken into
    // account.
    if (QMediaDevices::audioOutputs().isEmpty()) {
        QApplication::beep();
        return;
    }
    if (!m_effect) {
        m_effect = new QSoundEffect(this);
        m_effect->setSource(QUrl(QStringLiteral("qrc:/horn.wav")));
    }
    m_effect->play();
}
