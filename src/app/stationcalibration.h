// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

struct StationCore;
class CalibrationRecords;
class CalibrationSession;
class CoefficientStore;
class Notices;
class frmCalKolmira;

// Calibrating the electrode: the stored coefficients, the session the
// calibration window drives, the calibration's records for the run (the
// history, when the electrode falls due, the calibration in use), and the
// window. Its boxes are always shown: calibrating needs the operator there.
class StationCalibration : public QObject
{
    Q_OBJECT
public:
    StationCalibration(StationCore &station, QObject *parent = nullptr);
    ~StationCalibration() override;

    CalibrationSession &session() { return *m_session; }
    CalibrationRecords &records() { return *m_records; }
    // The calibration in use as publishing gives it; nothing before one is
    // recorded.
    std::optional<QByteArray> payload() const;
    // The station as publishing names it, for the records saved from now on.
    void setStation(const QString &station);

    // Start-up: the stored calibration goes into the record, its history is
    // checked and its due text goes to the status bar.
    void start();
    void closeWindow();
    // The session goes before the line it may wait for.
    void endSession();

signals:
    // A recorded calibration lapsed, or a new one was saved over it.
    void lapsedChanged(bool lapsed);
    // A Save recorded a new calibration: the one in use changed.
    void calibrationChanged();

private:
    void showWindow();

    StationCore &m_station;
    std::unique_ptr<Notices> m_notices;
    std::unique_ptr<CoefficientStore> m_store;
    std::unique_ptr<CalibrationSession> m_session;
    std::unique_ptr<CalibrationRecords> m_records;
    QPointer<frmCalKolmira> m_window;
};
