// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "boxnotices.h"
#include "calibration/calibrationsession.h"
#include "calibration/coefficientstore.h"
#include "link/seriallink.h"
#include "measure/conversions.h"
#include "measure/measurementrecord.h"
#include "recordingcalibrationdisplay.h"
#include "recordingdisplay.h"
#include "scripteddialogs.h"
#include "ui/calibration/frmcalkolmira.h"

#include <QPointer>
#include <QTest>

// The calibration window over a port of the test's choice, with the record
// as start-up leaves it and the main window's side recorded.
template <typename Comm> struct CalWindowFixture
{
    CalWindowFixture()
    {
        SetStartupCalibration(rec, store);
        rec.ThermSelect = 1;
        QObject::connect(&session, &CalibrationSession::plottingPaused,
                         [this] { calDisplay.plottingPaused(); });
        display.watch(model);
    }
    ~CalWindowFixture() { delete win; }

    // A new window, loaded and shown, as "pH Calibration" opens it.
    frmCalKolmira *open()
    {
        delete win;
        win = new frmCalKolmira(session, dialogs);
        win->show();
        return win;
    }
    template <typename T> T *child(const char *name) const
    {
        return win ? win->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    }
    QTimer &tmrCal() const { return session.timer(); }
    // True once the window has closed and is gone.
    bool gone()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return win.isNull();
    }

    MeasurementRecord rec;
    Comm comm;
    ScriptedDialogs dialogs;
    BoxNotices notices{dialogs};
    SerialLink link{comm, notices};
    MonitorModel model{rec};
    RecordingDisplay display;
    RecordingCalibrationDisplay calDisplay;
    CoefficientStore store;
    CalibrationSession session{rec, link, store, model, calDisplay, notices};
    QPointer<frmCalKolmira> win;
};
