// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "buffercalibration.h"
#include "calibrationhistory.h"
#include "core/task.h"
#include "electrodeusage.h"
#include "link/serialcomm.h"
#include "suggestedinterval.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <array>
#include <chrono>
#include <functional>
#include <list>
#include <optional>

struct MeasurementRecord;
class CalibrationDisplay;
class Clock;
class CoefficientStore;
class MonitorModel;
class Notices;
class QTimer;
class SerialLink;

// The calibration fields the operator edits; each one's text sets a field of
// the record.
enum class CalField
{
    Offset,       // PhOffset
    Slope,        // PhSlope
    SerialNumber, // SerialNumber, the text itself
    CalTemp,      // PhTemp, the temperature pH is computed at while calibrating
};

// Where the calibration reads stand. Starting: asked for, waiting for the
// line (switching off now withdraws the request). Ending: going off, the
// line on its way back to the normal settings.
enum class ReadsState
{
    Off,
    Starting,
    On,
    Ending,
};

// Calibrating the pH probe: the line at the calibration settings while the
// calibration window is open, the calibration reads once a second (tmrCal)
// while they are on, and the coefficients in the record and the store. The
// window shows the fields and forwards the operator's actions here; it owns
// nothing of this. Lives for the whole run.
class CalibrationSession : public QObject
{
    Q_OBJECT
public:
    static constexpr int CalInterval = 1000; // ms, one calibration read

    // The session's notices go to the operator at the calibration window,
    // whatever presents the rest of the program's.
    CalibrationSession(MeasurementRecord &record, SerialLink &link, CoefficientStore &store,
                       MonitorModel &model, CalibrationDisplay &calDisplay, Notices &notices,
                       QObject *parent = nullptr);
    ~CalibrationSession() override;

    // The calibration window opened: the port closes and takes the
    // calibration settings, once the leases asked for before are given back.
    void begin();
    // What the store holds for a field (its default when nothing is stored).
    QString storedText(CalField field) const;
    // The stored date reaches the record whole (with a time of day, should
    // it carry one); the day is returned for the picker.
    QDate loadStoredDate();

    // The text of a field changed, by the operator or by the window's load.
    // Text that is no number (half typed, a slip) leaves the last number.
    void fieldChanged(CalField field, const QString &text);
    void dateChanged(QDate date);
    // "Save": the record's coefficients to the store; a failure is told.
    void save();

    // The read switch. On: once the line is free, the port opens at the
    // calibration settings and the reads start; the pH channel switch cannot
    // be operated meanwhile. Off: a request still waiting for the line is
    // withdrawn; the reads stop, the line goes back to the normal settings,
    // plotting pauses, and the session ends (readsEnded).
    void switchReadsOn();
    void switchReadsOff();
    // The calibration window is closing: the line goes back to the normal
    // settings, by the switch-off when reads are on.
    void end();

    bool readsOn() const { return m_state == ReadsState::On; }
    ReadsState readsState() const { return m_state; }
    QTimer &timer() const { return *tmrCal; }

    // The buffer points of this opening of the window, taken from the
    // calibration reads since they went on.
    BufferCalibration &buffers() { return m_buffers; }
    const BufferCalibration &buffers() const { return m_buffers; }
    // A buffer point's temperature: the calibration temperature the operator
    // typed, or a thermistor's last reading. None when the typed text is no
    // number, or when the thermistors are not being read (the reading would
    // be old, or the 0 of one never read).
    PointTemperature bufferTemperature(BufferTemperature source) const;
    // The calibration the points taken give, the slope kept from the record
    // for a single point; or why there is none.
    std::variant<QString, BufferFit> bufferFit() const;

    // One calibration read of module "1": stores the electrode reading,
    // computes pH at the calibration temperature, writes the mV, pH and
    // temperature read-outs. False when the module gave no valid reply (the
    // failure has been acknowledged); an empty field or a field that is no
    // number change nothing and give true.
    Task<bool> ReadPhCalModule();

    const MeasurementRecord &record() const { return m_rec; }

    // The calibration record. Without a history (unit rigs) Save only
    // stores the coefficients, as it always did.
    void setHistory(CalibrationHistory *history, const Clock *clock);
    CalibrationHistory *history() const { return m_history; }
    // The station's name, for the records and the certificates.
    void setStation(const QString &station) { m_station = station; }
    QString station() const { return m_station; }
    // The operator's note for the record of the next Save.
    void setNote(const QString &note) { m_note = note; }
    QString note() const { return m_note; }
    // How long the calibration of the electrode in the serial number field
    // holds; stored with the next Save.
    void setInterval(std::chrono::hours interval) { m_interval = interval; }
    std::chrono::hours interval() const { return m_interval; }
    // The interval kept for the electrode in the serial number field.
    std::chrono::hours storedInterval() const;
    // The interval the as-found errors of the electrode in the serial number
    // field suggest: its last recorded checks and this window's own, from
    // the interval kept for it. The next Save records it, and whether the
    // interval saved is the one suggested.
    std::optional<IntervalSuggestion> intervalSuggestion() const;

    // Where the electrodes' usage is counted for the run, for the windows
    // that show it; none in unit rigs.
    using UsageSource = std::function<std::optional<ElectrodeUsage>(const QString &electrode)>;
    void setUsageSource(UsageSource source) { m_usage = std::move(source); }
    std::optional<ElectrodeUsage> usage(const QString &electrode) const
    {
        return m_usage ? m_usage(electrode) : std::nullopt;
    }

    // The as-found check: the settled reads in a buffer, computed with the
    // coefficients in use when the window opened. The refusal when it cannot
    // be made now.
    std::optional<QString> checkAsFound(Buffer buffer, std::optional<double> ownPh,
                                        const PointTemperature &temperature);
    const std::optional<AsFoundCheck> &asFound() const { return m_asFound; }
    // The coefficients in use when the window opened.
    double offsetInUse() const { return m_offsetInUse; }
    double slopeInUse() const { return m_slopeInUse; }

    // "Apply" of a buffer result: why it may not go into the fields (beyond
    // the fail limits with no note); nothing when it may.
    std::optional<QString> applyRefusal(const BufferFit &fit) const;
    // The buffer result went into the fields, with the points it came from.
    void bufferApplied(const BufferFit &fit, double offset, double slope);

signals:
    // A Save's record reached the history: the calibration now in use.
    void recorded(const CalibrationRecord &record);
    void readsStateChanged(ReadsState state);
    // The port opened at the calibration settings and the reads began.
    void readsStarted();
    // The reads went off, by the operator or after a failure: the window
    // shows "Enable" and closes.
    void readsEnded();
    // The switch-off pauses the trend plot.
    void plottingPaused();
    // A calibration read was accepted: the electrode millivolts.
    void calibrationRead(double millivolts);

private:
    void tmrCal_Timer();
    Task<void> readOnce();
    Task<void> selectCalibrationLine();
    Task<void> openForReads();
    Task<void> endReads(std::optional<OpenResult> alreadyTold);
    Task<void> restoreNormalLine();
    void setReadsState(ReadsState state);
    // The record of a Save; nothing when it did not reach the history (told).
    std::optional<CalibrationRecord> makeRecord() const;
    // Line changes wait for their lease, granted in the order asked for;
    // they are cancelled with the session.
    void runOnLine(Task<void> task);

    MeasurementRecord &m_rec;
    SerialLink &m_link;
    CoefficientStore &m_store;
    MonitorModel &m_model;
    CalibrationDisplay &m_calDisplay;
    Notices &m_notices;
    QTimer *tmrCal;
    ReadsState m_state = ReadsState::Off;
    Task<void> m_read;
    // The switch-on, while it waits for the line or opens it.
    Task<void> m_opening;
    // It waits for the line, and may be withdrawn.
    bool m_waitingForLine = false;
    std::list<Task<void>> m_lineTasks;
    BufferCalibration m_buffers;

    CalibrationHistory *m_history = nullptr;
    const Clock *m_clock = nullptr;
    QString m_station;
    QString m_note;
    std::chrono::hours m_interval{168};
    UsageSource m_usage;
    std::optional<AsFoundCheck> m_asFound;
    bool m_asFoundInHistory = false;
    double m_offsetInUse = 0;
    double m_slopeInUse = 0;
    // The buffer result last applied, and what it put into the fields.
    struct Applied
    {
        BufferFit fit;
        double offset;
        double slope;
        std::array<std::optional<TakenPoint>, BufferCalibration::Points> points;
    };
    std::optional<Applied> m_applied;
};
