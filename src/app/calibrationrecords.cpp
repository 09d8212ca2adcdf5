// SPDX-License-Identifier: GPL-3.0-or-later
#include "calibrationrecords.h"

#include "calibration/calibrationpayload.h"
#include "calibration/calibrationsession.h"
#include "calibration/coefficientstore.h"
#include "core/apptexts.h"
#include "core/notices.h"
#include "measure/measurementrecord.h"
#include "measure/textforms.h"
#include "settings/settings.h"
#include "ui/calibration/calibrationdue.h"

#include <QHostInfo>
#include <QLabel>

// Joins the calibration session, the history file and the due label in the status bar for one run.
// The constructor gives the session its history and station name and listens for new records;
// start() then checks the chain and sets the state from the latest stored records. Both paths end
// in electrodeInUse(), which chooses the record in use and the due time, and the expiry's signals
// carry that to the label. payload() is built from what the two paths leave in m_inUse and
// m_historyHash.
CalibrationRecords::CalibrationRecords(CalibrationSession &session, const MeasurementRecord &record,
                                       const CoefficientStore &store, const Clock &clock,
                                       Notices &notices, const QString &fileName, QObject *parent)
    : QObject(parent), m_session(session), m_rec(record), m_store(store), m_notices(notices),
      m_history(fileName.isEmpty() ? CalibrationHistory::defaultFileName() : fileName),
      m_expiry(clock)
{
    m_session.setHistory(&m_history, &clock);
    // The station as publishing names it; the host until publishing starts.
    const QString station = Settings().value(SettingKeys::Station).toString();
    m_session.setStation(station.isEmpty() ? QHostInfo::localHostName() : station);
    connect(&m_session, &CalibrationSession::recorded, this, &CalibrationRecords::recorded);
    // The label is null until start() makes it, and again once it is deleted, so both slots test
    // it first.
    connect(&m_expiry, &CalibrationExpiry::textChanged, this, [this](const QString &text) {
        if (m_label)
            showCalibrationDue(m_label, text, m_expiry.isDue());
    });
    connect(&m_expiry, &CalibrationExpiry::calibrationDueChanged, this, [this](bool due) {
        if (m_label)
            showCalibrationDue(m_label, m_expiry.text(), due);
    });
}

void CalibrationRecords::start(QStatusBar *statusBar)
{
    // A second call keeps the first label, and a null status bar gives none; the checks below run
    // either way.
    if (statusBar && !m_label)
        m_label = addCalibrationDueLabel(statusBar);
    // The record takes the serial number when the calibration window loads
    // its fields; until then the electrode in use is the stored one.
    const QString electrode = m_rec.SerialNumber.isEmpty()
                                  ? m_store.text(CalibrationStore::SerialNumberKey)
                                  : m_rec.SerialNumber;
    // The last record of all and the last of this electrode differ when another electrode was
    // calibrated since. The hash and the settings go by the first, the due time by the second.
    const CalibrationHistory::Latest latest = m_history.latest(electrode);
    if (latest.check.state != ChainCheck::State::Intact)
        m_notices.tell(NoticeSource::CalibrationStore,
                       chainReport(latest.check, m_history.fileName()), AppTexts::AppTitle);
    // A break in the chain is told but does not end start-up: a last record, if there is one, is
    // still used.
    if (latest.last) {
        m_historyHash = latest.last->hash;
        checkSettingsAgainst(*latest.last);
    }
    electrodeInUse(electrode, latest.lastOfElectrode);
}

void CalibrationRecords::checkSettingsAgainst(const CalibrationRecord &last)
{
    // A coefficient that is not stored, or is not a number, counts as its start-up value.
    const auto number = [this](const QString &key, double fallback) {
        const std::optional<QString> text = m_store.stored(key);
        return (text ? textToNumber(*text) : std::nullopt).value_or(fallback);
    };
    const double offset = number(CalibrationStore::OffsetKey, StartupPhOffset);
    const double slope = number(CalibrationStore::SlopeKey, StartupPhSlope);
    const QString serial = m_store.text(CalibrationStore::SerialNumberKey);
    // The comparison is exact, with no tolerance: a stored slope of 1.01 against a recorded
    // 1.0100001 is told as another calibration.
    if (offset == last.newOffset && slope == last.newSlope && serial == last.electrode)
        return;
    m_notices.tell(
        NoticeSource::CalibrationStore,
        QStringLiteral("The settings file holds another calibration (offset %1, slope %2, S/N "
                       "%3) than the last one in the calibration history (offset %4, slope %5, "
                       "S/N %6, saved %7): it was changed outside the program. The settings "
                       "file's calibration is used; save the calibration again to record it.")
            .arg(numberToText(offset), numberToText(slope), serial, numberToText(last.newOffset),
                 numberToText(last.newSlope), last.electrode,
                 dateToText(
                     DateValue{last.time.toLocalTime().date(), last.time.toLocalTime().time()})),
        AppTexts::AppTitle);
}

void CalibrationRecords::electrodeInUse(const QString &electrode,
                                        const std::optional<CalibrationRecord> &last)
{
    // Set before the early returns, so payload() gives nothing for an electrode without a record,
    // even when the stored date below still gives it a due time.
    m_inUse = last;
    if (last) {
        m_expiry.setDue(electrode, last->due());
        return;
    }
    // Calibrated before there was a history: the stored date counts, from
    // its start.
    if (m_store.stored(CalibrationStore::DateKey)) {
        // A date without a time counts from midnight: 1 March with an interval of 48 hours falls
        // due on 3 March at 00:00, if no clock change lies between.
        const DateValue date = m_store.date();
        const QDateTime from(date.date, date.hasTime() ? date.time : QTime(0, 0));
        const auto hours = calibrationIntervalFor(Settings(), electrode);
        m_expiry.setDue(electrode, from.addSecs(qint64{hours.count()} * 3600));
        return;
    }
    m_expiry.setDue(electrode, std::nullopt);
}

void CalibrationRecords::recorded(const CalibrationRecord &record)
{
    // Hash and record are both replaced before the signal goes out, so a slot that calls payload()
    // gets the new calibration.
    m_historyHash = record.hash;
    electrodeInUse(record.electrode, record);
    emit calibrationChanged();
}

std::optional<QByteArray> CalibrationRecords::payload() const
{
    if (!m_inUse)
        return std::nullopt;
    return calibrationPayload(*m_inUse, m_historyHash);
}
