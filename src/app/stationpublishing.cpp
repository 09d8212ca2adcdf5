// SPDX-License-Identifier: GPL-3.0-or-later
#include "stationpublishing.h"

#include "station.h"

#include "calibration/calibrationpayload.h"
#include "core/apptexts.h"
#include "core/notices.h"
#include "core/operatordialogs.h"
#include "measure/monitormodel.h"
#include "measure/readings.h"
#include "publish/publisher.h"
#include "settings/settings.h"
#include "ui/main/frmmain.h"
#include "ui/publish/publishdialog.h"
#include "ui/publish/publishindicator.h"

#include <QProcessEnvironment>
#include <QStatusBar>

// Runs the publisher for the broker and feeds it the station's state, alarm events, notes and
// command results. The options come from the command line or the stored settings, and those for
// the run shut out the others. Each start replaces the publisher, hands over the alarm events
// gathered while there was none and then tells the whole state, asked from the state sources.
// These must be set before the first start, since calling an empty std::function throws. State,
// notes and results are dropped without a publisher; alarm events alone are kept.
StationPublishing::StationPublishing(StationCore &station, QObject *parent)
    : QObject(parent), m_station(station),
      m_reporter(std::make_unique<NoticeReporter>(station.notices, NoticeSource::Publishing))
{
    connect(&station.window, &frmMain::publishingRequested, this, &StationPublishing::showDialog);
}

StationPublishing::~StationPublishing() = default;

void StationPublishing::startForRun(const std::optional<PublishOptions> &forRun)
{
    if (forRun)
        start(*forRun, true);
    else
        followSettings(PublishSettings::load(Settings()));
}

// The chosen settings decide only whether publishing ends; what is started is read back from the
// store. If the store names no broker although the chosen settings do, whatever runs now is left
// as it is.
void StationPublishing::followSettings(const PublishSettings &chosen)
{
    // Options given on the command line hold for the run.
    if (m_forRun)
        return;
    if (chosen.broker.isEmpty()) {
        end();
        return;
    }
    const PublishSettings stored = PublishSettings::load(Settings());
    if (stored.broker.isEmpty())
        return;
    const PublishOptionsResult result =
        publishOptionsFrom(stored, QProcessEnvironment::systemEnvironment());
    if (!result.options) {
        // Nobody may be at the screen to answer a box: the notices decide.
        m_station.notices.tell(NoticeSource::Publishing, result.error, AppTexts::AppTitle);
        return;
    }
    start(*result.options, false);
}

void StationPublishing::start(const PublishOptions &options, bool forRun)
{
    m_forRun = forRun;
    if (m_publisher) {
        // Taken off the listeners before it is destroyed, or the list would keep a pointer to a
        // publisher that is gone.
        m_station.listeners.remove(m_publisher.get());
        m_publisher.reset(); // finishes on its own thread; this returns at once
    }
    m_publisher = std::make_unique<Publisher>(options, m_reporter.get());
    m_station.listeners.add(m_publisher.get());
    // The station name is captured by value, so topics are read against the name this publisher
    // was started with. A topic that yields no sender is dropped.
    connect(m_publisher.get(), &Publisher::commandReceived, this,
            [this, station = options.station](const QString &topic, const QByteArray &payload) {
                if (const std::optional<QString> user = Topics::commandSender(station, topic))
                    emit commandReceived(*user, payload);
            });
    // The second value is true only with both conditions met: an empty queue while the broker is
    // away gives false.
    connect(m_publisher.get(), &Publisher::statusChanged, this, [this](const PublishStatus &s) {
        emit statusChanged(s);
        emit queueChanged(s.dropped, s.queued == 0 && s.state == PublishStatus::State::Connected);
    });
    // Made at the first start and kept from then on; end() only hides it, so later starts neither
    // add a second one nor connect clicked twice.
    if (!m_indicator) {
        m_indicator = new PublishIndicator(&m_station.window);
        m_station.window.statusBar()->addPermanentWidget(m_indicator);
        connect(m_indicator, &PublishIndicator::clicked, this, &StationPublishing::showDialog);
    }
    m_indicator->show();
    connect(m_publisher.get(), &Publisher::statusChanged, m_indicator,
            &PublishIndicator::setStatus);
    // Sets the first status by hand, since statusChanged tells only of changes; both come before
    // start(), so none is missed.
    m_indicator->setStatus(m_publisher->status());
    m_publisher->start();
    // What happened before this publisher (a shelf that ran out while the
    // program was down, restored at the start) goes first, in its order.
    for (const auto &[at, json] : std::as_const(m_unsentEvents))
        m_publisher->publishAlarmEvent(at, json);
    // Cleared once handed over, or the next start would publish the same events again.
    m_unsentEvents.clear();
    publishMode(m_station.model.mode());
    publishLine();
    // The name is told before the calibration and the alarms are asked for, so their sources can
    // already go by it.
    m_sources.named(options.station);
    publishCalibration();
    publishAlarms();
}

// Leaves m_forRun as it is. Alarm events that come after this are gathered for the next publisher.
void StationPublishing::end()
{
    if (!m_publisher)
        return;
    m_station.listeners.remove(m_publisher.get());
    m_publisher.reset();
    if (m_indicator)
        m_indicator->hide();
}

// On false no finished() follows, so the caller must not wait for it.
bool StationPublishing::finish()
{
    if (!m_publisher || m_publisher->isFinished())
        return false;
    // Connected before finish() is called, so that a quick end is not missed; unique, so that a
    // second call does not make finished() come twice.
    connect(m_publisher.get(), &Publisher::finished, this, &StationPublishing::finished,
            Qt::UniqueConnection);
    m_publisher->finish();
    return true;
}

// The dialog lives on the stack for the length of exec(), and the status connection ends with it.
// Cancelling stores nothing and leaves the publisher alone.
void StationPublishing::showDialog()
{
    PublishDialog dialog(PublishSettings::load(Settings()), &m_station.window);
    if (m_publisher) {
        dialog.setStatus(m_publisher->status());
        connect(m_publisher.get(), &Publisher::statusChanged, &dialog, &PublishDialog::setStatus);
    }
    if (dialog.exec() != QDialog::Accepted)
        return;
    Settings store;
    dialog.settings().save(store);
    if (const std::optional<QString> why = store.save())
        m_station.dialogs.message(AppTexts::publishingSaveFailed(*why), AppTexts::AppTitle);
    followSettings(dialog.settings());
}

void StationPublishing::publishMode(WatchMode mode)
{
    if (m_publisher)
        m_publisher->publishStationState(Topics::ModeLevel, mode == WatchMode::Unattended
                                                                ? QByteArrayLiteral("unattended")
                                                                : QByteArrayLiteral("attended"));
}

void StationPublishing::publishLine()
{
    if (m_publisher)
        m_publisher->publishStationState(Topics::LineLevel, m_sources.line());
}

// A source that has no calibration to give returns nullopt, and then nothing is published.
void StationPublishing::publishCalibration()
{
    if (!m_publisher)
        return;
    if (const std::optional<QByteArray> payload = m_sources.calibration())
        m_publisher->publishStationState(CalibrationLevel, *payload);
}

void StationPublishing::publishAlarms()
{
    if (!m_publisher)
        return;
    const auto [activeSet, entities] = m_sources.alarms();
    m_publisher->publishStationState(Topics::AlarmsLevel, activeSet);
    m_publisher->setAlarmEntities(entities);
}

void StationPublishing::publishNote(const QDateTime &at, const QByteArray &json)
{
    if (m_publisher)
        m_publisher->publishNote(at, json);
}

void StationPublishing::publishAlarmEvent(const QDateTime &at, const QByteArray &json)
{
    if (m_publisher) {
        m_publisher->publishAlarmEvent(at, json);
        return;
    }
    // The list never grows past the limit: with 1000 kept, the next event pushes out the oldest
    // and 1000 remain. The counter lets only the first loss write a warning.
    if (m_unsentEvents.size() == MaxUnsentEvents) {
        m_unsentEvents.removeFirst();
        if (m_unsentDropped++ == 0)
            qWarning("qev: more alarm events than kept for publishing; the oldest go");
    }
    m_unsentEvents.append({at, json});
}

void StationPublishing::publishCommandResult(const QByteArray &json)
{
    if (m_publisher)
        m_publisher->publishCommandResult(json);
}
