// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "calibration/calibrationexpiry.h"
#include "calibration/calibrationhistory.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <optional>

class CalibrationSession;
class Clock;
class CoefficientStore;
class Notices;
class QLabel;
class QStatusBar;
struct MeasurementRecord;

// The calibration's record for the whole run: the history file the
// calibration window's Save appends to, its check at start-up, when the
// electrode in use falls due, and the calibration published.
class CalibrationRecords : public QObject
{
    Q_OBJECT
public:
    // fileName: the history file; empty for the operator's own.
    CalibrationRecords(CalibrationSession &session, const MeasurementRecord &record,
                       const CoefficientStore &store, const Clock &clock, Notices &notices,
                       const QString &fileName = {}, QObject *parent = nullptr);

    // Start-up, once the stored calibration is in the record: the chain is
    // checked and a break told once, a settings file that disagrees with the
    // last record is told, and the due text goes to the status bar.
    void start(QStatusBar *statusBar);

    CalibrationHistory &history() { return m_history; }
    CalibrationExpiry &expiry() { return m_expiry; }
    // The calibration in use as its retained message; nothing before one
    // is recorded.
    std::optional<QByteArray> payload() const;

signals:
    // A Save recorded a new calibration: the one in use changed.
    void calibrationChanged();

private:
    void recorded(const CalibrationRecord &record);
    void checkSettingsAgainst(const CalibrationRecord &last);
    void electrodeInUse(const QString &electrode, const std::optional<CalibrationRecord> &last);

    CalibrationSession &m_session;
    const MeasurementRecord &m_rec;
    const CoefficientStore &m_store;
    Notices &m_notices;
    CalibrationHistory m_history;
    CalibrationExpiry m_expiry;
    std::optional<CalibrationRecord> m_inUse;
    // The hash of the history's last record, published as its witness.
    QByteArray m_historyHash;
    QPointer<QLabel> m_label;
};
