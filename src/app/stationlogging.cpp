// SPDX-License-Identifier: GPL-3.0-or-later
#include "stationlogging.h"

#include "station.h"

#include "core/operatordialogs.h"
#include "logging/logger.h"
#include "ui/logging/frmlogkolmira.h"
#include "ui/logging/loggingcommands.h"
#include "ui/main/frmmain.h"
#include "ui/main/plotsaver.h"

StationLogging::StationLogging(StationCore &station, QObject *parent)
    : QObject(parent), m_station(station),
      m_logger(new Logger(station.model, station.window, station.notices, station.clock, this))
{
    frmMain *w = &station.window;
    connect(w, &frmMain::logSetupRequested, this, &StationLogging::showSetup);
    connect(w, &frmMain::savePlotRequested, this, [this] {
        savePlot(m_station.window.trendGraph(), m_station.dialogs,
                 m_logger->isFileOpen() ? m_logger->fileName() : QString());
    });
    connect(w, &frmMain::logStopRequested, this,
            [this] { LoggingCommands(*m_logger, m_station.dialogs).stop(); });
}

void StationLogging::showSetup()
{
    // Created by the first Setup; hidden by OK and shown again as it was;
    // destroyed by its close box, after which Setup creates it anew.
    if (!m_window)
        m_window = new FrmLogKolmira(*m_logger, m_station.dialogs);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void StationLogging::closeWindow()
{
    delete m_window;
}

void StationLogging::close()
{
    m_logger->close();
}
