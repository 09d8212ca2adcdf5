// SPDX-License-Identifier: GPL-3.0-or-later
#include "stationnotifications.h"

#include "station.h"

#include "alarms/alarmstate.h"
#include "core/clock.h"
#include "link/seriallink.h"
#include "notify/notifyservice.h"
#include "publish/publishoptions.h"
#include "settings/settings.h"
#include "ui/main/frmmain.h"
#include "ui/notify/notifyindicator.h"
#include "ui/notify/notifywindow.h"

#include <QStatusBar>
#include <QTimer>

namespace {

// Turns what happens at the station into messages for people: alarm transitions, the line going
// and returning, a lapsed calibration and reports are handed to the notify service, whose status
// comes back by signal to the lamp in the status bar and to the window. A ten-second timer watches
// conditions that count only once they last, and passes them on as the trouble text. The
// configuration is the stored one unless one was given for the run, which reload() then leaves in
// place. The end closes the window first and the service last.
NotifyPriority priorityOf(AlarmPriority p)
{
    switch (p) {
    case AlarmPriority::High:
        return NotifyPriority::High;
    case AlarmPriority::Medium:
        return NotifyPriority::Medium;
    case AlarmPriority::Low:
        return NotifyPriority::Low;
    }
    // Reached only by a value outside the three enumerators; it is told as High, so that an
    // unknown priority is not played down. Without a default label a compiler can warn when an
    // enumerator is added.
    return NotifyPriority::High;
}

// A problem takes the place of "All delivered.", and each further part appears only when it has
// something to say: with nothing waiting or dropped and a last message X the text is "All
// delivered. Last: X."
QString statusText(const NotifyStatus &s)
{
    QString text = s.problem.isEmpty() ? QStringLiteral("All delivered.") : s.problem;
    if (s.waiting > 0)
        text += QStringLiteral(" %1 waiting in the outbox.").arg(s.waiting);
    if (!s.last.isEmpty())
        text += QStringLiteral(" Last: %1.").arg(s.last);
    if (s.dropped > 0)
        text += QStringLiteral(" %1 dropped after a day undelivered.").arg(s.dropped);
    return text;
}

// A stored name of nothing but blanks counts as none, since it is trimmed before the test.
QString stationName()
{
    const QString stored = Settings().value(SettingKeys::Station).toString().trimmed();
    return stored.isEmpty() ? defaultStation() : stored;
}

} // namespace

// The signals are connected before reload() and start(), so that a status given out by either
// already finds the lamp listening.
StationNotifications::StationNotifications(StationCore &station, const QString &folder,
                                           QObject *parent)
    : QObject(parent), m_station(station),
      m_service(std::make_unique<NotifyService>(station.clock, folder)),
      m_indicator(new NotifyIndicator(&station.window)), m_troubleTimer(new QTimer(this))
{
    station.window.statusBar()->addPermanentWidget(m_indicator);
    m_indicator->hide(); // shown once someone is to be told
    // The lamp belongs to the main window and is the context here, so the connection goes with it
    // should the window be destroyed first.
    connect(m_service.get(), &NotifyService::statusChanged, m_indicator,
            [this](const NotifyStatus &s) {
                m_indicator->show();
                m_indicator->showStatus(s.waiting, s.sent, s.dropped, s.last, s.problem);
            });
    connect(m_service.get(), &NotifyService::statusChanged, this, [this](const NotifyStatus &s) {
        if (m_window)
            m_window->setStatus(statusText(s));
    });
    // The reply is shown only for a test that failed. All three texts go into one arg() call,
    // which fills the places in a single pass, so a "%2" inside a reply is left as it is.
    connect(m_service.get(), &NotifyService::tested, this,
            [this](const QString &destination, bool sent, const QString &reply) {
                if (m_window)
                    m_window->setStatus(
                        QStringLiteral("Test message to %1: %2 %3")
                            .arg(destination,
                                 sent ? QStringLiteral("sent.") : QStringLiteral("not sent:"),
                                 sent ? QString() : reply));
            });
    connect(&station.window, &frmMain::notificationsRequested, this,
            &StationNotifications::showWindow);
    connect(&station.link, &SerialLink::stateChanged, this, &StationNotifications::lineChanged);
    // The interval sets how late a lasting trouble can be noticed: with a limit of 10 minutes it
    // is told at the latest about 10 minutes and 10 seconds after the line went.
    m_troubleTimer->setInterval(std::chrono::seconds(10));
    connect(m_troubleTimer, &QTimer::timeout, this, &StationNotifications::checkTrouble);
    m_troubleTimer->start();
    // Settings that cannot be used leave the notifications off; the
    // window's check tells why before they are stored.
    const QString why = reload();
    if (!why.isEmpty())
        qWarning("qev: notifications off: %s", qPrintable(why));
    m_service->start();
}

StationNotifications::~StationNotifications()
{
    end();
}

// From here on reload() does nothing, so settings stored later in the window do not displace the
// run's.
void StationNotifications::setConfigForRun(const NotifyConfig &config)
{
    m_forRun = true;
    m_service->setConfig(config, stationName());
    m_indicator->setVisible(!config.isEmpty());
}

// Returns an empty text when the settings are in force or the run has its own. On an error nothing
// is handed to the service, and the reason goes back to the caller.
QString StationNotifications::reload()
{
    if (m_forRun)
        return {};
    const NotifyConfigResult r = NotifySettings::load(Settings()).resolve();
    if (!r.config)
        return r.error;
    m_service->setConfig(*r.config, stationName());
    m_indicator->setVisible(!r.config->isEmpty());
    return {};
}

NotifyWindow *StationNotifications::window() const
{
    return m_window.data();
}

void StationNotifications::showWindow()
{
    // The window deletes itself on closing and the QPointer turns null with it, so the next
    // request builds a new one from the settings stored by then. A window still open is only
    // brought to the front.
    if (!m_window) {
        // Given to the window to keep its entries: nullopt means stored and in force, a text says
        // why not. When the saving fails reload() is not reached, and the service goes on as it
        // was.
        const auto store = [this](const NotifySettings &settings) -> std::optional<QString> {
            Settings stored;
            settings.save(stored);
            if (std::optional<QString> why = stored.save())
                return QStringLiteral("The settings could not be kept: %1").arg(*why);
            const QString why = reload();
            return why.isEmpty() ? std::nullopt : std::optional<QString>(why);
        };
        m_window = new NotifyWindow(NotifySettings::load(Settings()), store, &m_station.window);
        m_window->setAttribute(Qt::WA_DeleteOnClose);
        m_window->setStatus(statusText(m_service->status()));
        connect(m_window, &NotifyWindow::testRequested, this, [this](const NotifyConfig &c) {
            // The test goes with what was entered, stored or not.
            m_service->setConfig(c, stationName());
            m_service->sendTest();
        });
        // What a test put in force is undone when the entries are dropped.
        connect(m_window, &QDialog::rejected, this, [this] { reload(); });
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

// Also called by the destructor, so it can run twice: the QPointer is null after the first delete,
// and deleting null does nothing.
void StationNotifications::end()
{
    delete m_window;
    m_troubleTimer->stop();
    m_service->end();
}

// Only raised, acknowledged and returned alarms are told; another event returns early, at most
// making the notifier forget the tag.
void StationNotifications::alarmTransition(const AlarmTransition &t, const AlarmStatus &status)
{
    NotifyEvent e;
    switch (t.event) {
    case AlarmEvent::Raised:
        e.kind = NotifyKind::AlarmRaised;
        break;
    case AlarmEvent::Acknowledged:
        e.kind = NotifyKind::AlarmAcknowledged;
        break;
    case AlarmEvent::Returned:
        e.kind = NotifyKind::AlarmReturned;
        break;
    default:
        // Shelving and the like are the operator's own doing at the screen;
        // they end an escalation but nobody is told.
        if (t.to == AlarmState::Shelved || t.to == AlarmState::OutOfService)
            m_service->notifier().forget(t.tag);
        return;
    }
    e.tag = t.tag;
    e.description = status.description;
    e.state = AlarmNames::stateName(t.to);
    e.value = t.value;
    e.limit = t.limit;
    e.priority = priorityOf(t.priority);
    // Taken from the state reached, not from the event: an alarm that returned before anyone
    // acknowledged it still counts as unacknowledged.
    e.unacknowledged =
        t.to == AlarmState::ActiveUnacknowledged || t.to == AlarmState::ReturnedUnacknowledged;
    e.chattering = status.chattering;
    e.at = t.at;
    // A raised alarm begins with this very transition; for the others the beginning is the one
    // kept in the status.
    e.since = t.event == AlarmEvent::Raised ? t.at : status.since;
    e.who = t.who;
    m_service->tell(e);
}

// m_lineLost makes one message of each loss and one of each return. Repeated Lost signals change
// nothing, other states pass unnoticed, and an Open without a loss before it, as at the start, is
// not told.
void StationNotifications::lineChanged()
{
    const LineState state = m_station.link.state();
    NotifyEvent e;
    e.at = m_station.clock.nowUtc();
    if (state == LineState::Lost && !m_lineLost) {
        m_lineLost = true;
        // Two clocks for one moment: the monotonic one measures how long the loss lasts, untouched
        // by a change of the system time, and UTC is for the texts.
        m_lostAt = m_station.clock.monotonic();
        m_lostAtUtc = e.at;
        e.kind = NotifyKind::LineLost;
        e.since = e.at;
        m_service->tell(e);
    } else if (state == LineState::Open && m_lineLost) {
        m_lineLost = false;
        e.kind = NotifyKind::LineBack;
        e.since = m_lostAtUtc;
        m_service->tell(e);
        // Takes the line out of the heartbeat's trouble at once instead of at the next tick.
        checkTrouble();
    }
}

void StationNotifications::checkTrouble()
{
    const auto now = m_station.clock.monotonic();
    const bool logStopped = m_logStopped && m_logStopped();
    // The first look that finds the log stopped sets the time and later ones keep it, so the time
    // told can be up to one interval late. A log that runs again clears it, and a new stop is
    // counted from the beginning.
    if (logStopped && !m_logStoppedAt) {
        m_logStoppedAt = now;
        m_logStoppedAtUtc = m_station.clock.nowUtc();
    } else if (!logStopped) {
        m_logStoppedAt.reset();
    }
    QStringList trouble;
    if (m_lineLost && now - m_lostAt >= LineTrouble)
        trouble << QStringLiteral("The line to the instrument has been lost since %1.")
                       .arg(m_lostAtUtc.toString(Qt::ISODate));
    if (m_logStoppedAt && now - *m_logStoppedAt >= LineTrouble)
        trouble << QStringLiteral("The log has stopped since %1.")
                       .arg(m_logStoppedAtUtc.toString(Qt::ISODate));
    // Sent at each look, also when empty: the empty text is what takes back an earlier trouble.
    m_service->setTrouble(trouble.join(u' '));
}

void StationNotifications::calibrationLapsed(bool lapsed)
{
    if (!lapsed)
        return;
    NotifyEvent e;
    e.kind = NotifyKind::CalibrationDue;
    e.at = m_station.clock.nowUtc();
    m_service->tell(e);
}

void StationNotifications::sendReport(const QString &pdfPath, const QString &subject)
{
    m_service->sendReport(pdfPath, subject);
}

void StationNotifications::sendTest()
{
    m_service->sendTest();
}
