// SPDX-License-Identifier: GPL-3.0-or-later
#include "stationwatch.h"

#include "station.h"

#include "ui/line/commportcommand.h"

#include "core/apptexts.h"
#include "core/clock.h"
#include "core/notices.h"
#include "core/operatordialogs.h"
#include "link/linewatcher.h"
#include "link/seriallink.h"
#include "measure/linestatistics.h"
#include "settings/settings.h"
#include "ui/line/linewindow.h"
#include "ui/main/frmmain.h"

#include <QTimer>
#include <chrono>

namespace {
constexpr std::chrono::milliseconds LineInterval = std::chrono::minutes(1); // to the plant

// Unattended, nobody answers: it outlives whatever may still tell a notice
// as the program goes.
NoticePresenter &nobody()
{
    // Built on the first call and the same object on each later one, so the address that
    // modeInForce() hands to the notices stays valid after that call returns.
    static ImmediatePresenter presenter;
    return presenter;
}
} // namespace

// An empty ports falls back to availableSerialPorts. The statistics read the time through the
// station's clock, not the system's directly.
StationWatch::StationWatch(StationCore &station, PortLister ports, QObject *parent)
    : QObject(parent), m_station(station), m_attendedPresenter(&station.boxes),
      m_lineStats(
          std::make_unique<LineStatistics>([&clock = station.clock] { return clock.now(); })),
      m_watcher(std::make_unique<LineWatcher>(station.link, station.notices,
                                              ports ? ports : PortLister(availableSerialPorts))),
      m_timer(new QTimer(this))
{
    // Only the interval is set here; no minute report comes until start().
    m_timer->setInterval(LineInterval);
    m_lineStats->watch(station.link);
    frmMain *w = &station.window;
    connect(w, &frmMain::commPortRequested, this, &StationWatch::commPortRequested);
    connect(w, &frmMain::unattendedSwitched, this, &StationWatch::operatorSwitchedMode);
    connect(w, &frmMain::lineWindowRequested, this, &StationWatch::showLineWindow);
    // The minute tick and the watcher's two signals are passed straight on as lineReportDue, so a
    // listener needs one connection.
    connect(m_timer, &QTimer::timeout, this, &StationWatch::lineReportDue);
    connect(m_watcher.get(), &LineWatcher::lost, this, &StationWatch::lineReportDue);
    connect(m_watcher.get(), &LineWatcher::reopened, this, &StationWatch::lineReportDue);
}

StationWatch::~StationWatch() = default;

void StationWatch::setNoticePresenter(NoticePresenter *presenter)
{
    // Null puts the station's boxes back. In unattended mode the choice is only remembered, and
    // modeInForce() installs it on the return to attended.
    m_attendedPresenter = presenter ? presenter : &m_station.boxes;
    if (m_station.model.mode() == WatchMode::Attended)
        m_station.notices.setPresenter(m_attendedPresenter);
}

void StationWatch::applyStartMode()
{
    // Being set for the run wins over the stored setting, which is then not even read. With
    // neither, the model's mode is left as it is.
    const bool unattended =
        m_unattendedForRun || Settings().value(SettingKeys::Unattended).toBool();
    if (unattended) {
        // Requested and applied at once, where operatorSwitchedMode() only requests and leaves the
        // applying to others.
        m_station.model.requestMode(WatchMode::Unattended);
        m_station.model.applyRequestedMode();
    }
}

void StationWatch::operatorSwitchedMode(bool unattended)
{
    m_station.model.requestMode(unattended ? WatchMode::Unattended : WatchMode::Attended);
    Settings store;
    // The request above stands even if saving fails: the operator is told, and only the stored
    // setting is in doubt.
    store.setValue(SettingKeys::Unattended, unattended);
    if (const std::optional<QString> why = store.save())
        m_station.dialogs.message(AppTexts::modeSaveFailed(*why), AppTexts::AppTitle);
}

void StationWatch::modeInForce(WatchMode mode)
{
    const bool unattended = mode == WatchMode::Unattended;
    // The presenter and the watcher change together: a lost device is looked for only while nobody
    // is there to answer.
    m_station.notices.setPresenter(unattended ? &nobody() : m_attendedPresenter);
    m_watcher->setEnabled(unattended);
}

QByteArray StationWatch::lineJson() const
{
    return m_lineStats->json(m_station.link.state());
}

void StationWatch::commPortRequested()
{
    // One box at a time; a second request while the first waits for the
    // line to come free is the same request.
    if (!m_commPort.done())
        return;
    // The operator takes the line in hand: a lost device is no longer
    // looked for.
    m_watcher->stop();
    // Kept in the member so that the done() check above sees it and endCommPort() can drop it.
    m_commPort = CommPortCommand(m_station.link, m_station.dialogs);
    m_commPort.start();
}

void StationWatch::showLineWindow()
{
    // The window deletes itself on closing, which empties the QPointer, so the next request builds
    // a new one; an open window is just brought to the front.
    if (!m_window) {
        // Both lambdas reach the station through this object, so the window may ask them only
        // while it lives.
        m_window = new LineWindow(
            *m_lineStats, [this] { return m_station.link.state(); },
            [this](Module module) { return m_station.model.moduleFault(module); });
        m_window->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void StationWatch::start()
{
    m_timer->start();
}

void StationWatch::stop()
{
    // Only the minute reports end here; a lost or reopened device still emits lineReportDue.
    m_timer->stop();
}

void StationWatch::closeWindow()
{
    delete m_window;
}

void StationWatch::endCommPort()
{
    m_commPort = {};
}

void StationWatch::endWatcher()
{
    // From here on m_watcher is null, and lineWatcher(), modeInForce() and commPortRequested()
    // dereference it, so none of them may be called after this.
    m_watcher.reset();
}
