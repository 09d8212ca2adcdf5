// SPDX-License-Identifier: GPL-3.0-or-later
#include "stationcalibration.h"

#include "calibrationrecords.h"
#include "station.h"

#include "calibration/calibrationsession.h"
#include "calibration/coefficientstore.h"
#include "core/clock.h"
#include "core/notices.h"
#include "measure/monitormodel.h"
#include "ui/calibration/frmcalkolmira.h"
#include "ui/main/frmmain.h"

#include <QStatusBar>

// Connects a calibration session to the station's record, link, model and window, and keeps the
// records that follow what the session saves. The session is built on the store and the notices,
// so those come first, and the records are built last, on the session. A request from the main
// window opens the calibration window on that same session, and changes in the records go out as
// this object's own signals.
StationCalibration::StationCalibration(StationCore &station, QObject *parent)
    : QObject(parent), m_station(station), m_notices(std::make_unique<Notices>(&station.boxes)),
      m_store(std::make_unique<CoefficientStore>()),
      m_session(std::make_unique<CalibrationSession>(station.record, station.link, *m_store,
                                                     station.model, station.window, *m_notices))
{
    // The lambda holds a reference to the station's clock, not a copy, so the clock has to outlive
    // these notices.
    m_notices->setNow([&clock = station.clock] { return clock.now(); });
    MonitorModel *model = &station.model;
    connect(m_session.get(), &CalibrationSession::plottingPaused, model,
            [model] { model->setPlotting(false); });
    connect(&station.window, &frmMain::calibrationRequested, this, &StationCalibration::showWindow);
    m_records = std::make_unique<CalibrationRecords>(*m_session, station.record, *m_store,
                                                     station.clock, station.notices);
    // A calibration that was recorded and has lapsed is an alarm; a station
    // with none recorded yet says so in its status bar only.
    connect(&m_records->expiry(), &CalibrationExpiry::calibrationDueChanged, this,
            [this](bool due) { emit lapsedChanged(due && m_records->expiry().due().has_value()); });
    connect(m_records.get(), &CalibrationRecords::calibrationChanged, this,
            &StationCalibration::calibrationChanged);
}

StationCalibration::~StationCalibration() = default;

void StationCalibration::start()
{
    SetStartupCalibration(m_station.record, *m_store);
    m_records->start(m_station.window.statusBar());
}

std::optional<QByteArray> StationCalibration::payload() const
{
    return m_records->payload();
}

void StationCalibration::setStation(const QString &station)
{
    m_session->setStation(station);
}

void StationCalibration::showWindow()
{
    // Shown already: only brought forward, its load does not run again.
    if (m_window) {
        // The open window keeps whatever the operator has under way in it.
        m_window->bringForward();
        return;
    }
    // The QPointer turns null however the window is destroyed, so the next request builds a new
    // one.
    m_window = new frmCalKolmira(*m_session, m_station.dialogs);
    m_window->show();
}

void StationCalibration::closeWindow()
{
    delete m_window;
}

void StationCalibration::endSession()
{
    // session() dereferences this pointer, so it must not be called from here on, and the
    // calibration window has to be closed before.
    m_session.reset();
}
