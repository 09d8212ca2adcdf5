// SPDX-License-Identifier: GPL-3.0-or-later
#include "stationfleet.h"

#include "fleetrun.h"
#include "station.h"

#include "core/apptexts.h"
#include "core/clock.h"
#include "core/operatordialogs.h"
#include "fleet/fleetservice.h"
#include "settings/settings.h"
#include "ui/fleet/fleetwindow.h"
#include "ui/main/frmmain.h"

#include <QInputDialog>
#include <QProcessEnvironment>

// Shows a broker's stations in a window and keeps the service behind it for as long as that window
// exists. A request from the main window leads to ask(), which brings an open window forward or
// prompts for the broker. open() joins the answer with the stored settings and the environment to
// make a new service and window. The window uses the service, so it is destroyed first.
StationFleet::StationFleet(StationCore &station, QObject *parent)
    : QObject(parent), m_station(station)
{
    connect(&station.window, &frmMain::fleetRequested, this, &StationFleet::ask);
}

StationFleet::~StationFleet()
{
    closeWindow();
}

FleetWindow *StationFleet::window() const
{
    return m_window;
}

void StationFleet::ask()
{
    if (m_window) {
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
        return;
    }
    const PublishSettings stored = PublishSettings::load(Settings());
    bool ok = false;
    const QString url = QInputDialog::getText(&m_station.window, QStringLiteral("Fleet"),
                                              QStringLiteral("&Broker (mqtt://host[:port]):"),
                                              QLineEdit::Normal, stored.broker, &ok);
    if (ok)
        open(url);
}

void StationFleet::open(const QString &url)
{
    // The old window goes even if the new options are then refused, so a refusal leaves no fleet
    // window.
    closeWindow();
    const PublishSettings stored = PublishSettings::load(Settings());
    const FleetOptionsResult r =
        fleetOptionsFrom(stored, url, QProcessEnvironment::systemEnvironment());
    if (!r.options) {
        m_station.dialogs.message(r.error, AppTexts::AppTitle);
        return;
    }
    m_service = std::make_unique<FleetService>(*r.options, m_station.clock);
    m_window = new FleetWindow(*m_service);
    m_window->setAttribute(Qt::WA_DeleteOnClose);
    // QObject emits destroyed after FleetWindow's own destructor has run, so the window is done
    // with the service by then.
    connect(m_window, &QObject::destroyed, this, [this] { m_service.reset(); });
    m_service->start();
    m_window->show();
}

void StationFleet::closeWindow()
{
    delete m_window;
    // With a window open, the destroyed handler has already released the service and this does
    // nothing.
    m_service.reset();
}
