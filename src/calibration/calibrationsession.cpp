// SPDX-License-Identifier: GPL-3.0-or-later
// The session's line work: the line at the calibration settings and back, the
// read switch and the reads; the fields the operator edits.
#include "calibrationsession.h"

#include "calibrationdisplay.h"
#include "coefficientstore.h"
#include "core/apptexts.h"
#include "core/notices.h"
#include "link/readmodule.h"
#include "link/seriallink.h"
#include "measure/conversions.h"
#include "measure/measurementdisplay.h"
#include "measure/measurementrecord.h"
#include "measure/monitormodel.h"
#include "measure/textforms.h"

#include <QTimer>

CalibrationSession::CalibrationSession(MeasurementRecord &record, SerialLink &link,
                                       CoefficientStore &store, MonitorModel &model,
                                       CalibrationDisplay &calDisplay, Notices &notices,
                                       QObject *parent)
    : QObject(parent), m_rec(record), m_link(link), m_store(store), m_model(model),
      m_calDisplay(calDisplay), m_notices(notices), tmrCal(new QTimer(this))
{
    tmrCal->setObjectName(QStringLiteral("tmrCal"));
    tmrCal->setInterval(CalInterval);
    connect(tmrCal, &QTimer::timeout, this, &CalibrationSession::tmrCal_Timer);
}

CalibrationSession::~CalibrationSession()
{
    // A read or a line change waiting for the line is cancelled, not resumed.
    tmrCal->stop();
    m_opening = {};
    m_lineTasks.clear();
    m_read = {};
}

void CalibrationSession::setReadsState(ReadsState state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit readsStateChanged(state);
}

void CalibrationSession::runOnLine(Task<void> task)
{
    m_lineTasks.remove_if([](const Task<void> &t) { return t.done(); });
    m_lineTasks.push_back(std::move(task));
    m_lineTasks.back().start();
}

void CalibrationSession::begin()
{
    m_buffers.clearAll();
    m_asFound.reset();
    m_applied.reset();
    m_note.clear();
    m_offsetInUse = m_rec.PhOffset;
    m_slopeInUse = m_rec.PhSlope;
    runOnLine(selectCalibrationLine());
}

Task<void> CalibrationSession::selectCalibrationLine()
{
    const LineLease lease = co_await m_link.acquire();
    m_link.selectCalibrationLine(lease);
}

QString CalibrationSession::storedText(CalField field) const
{
    switch (field) {
    case CalField::Offset:
        return m_store.text(CalibrationStore::OffsetKey);
    case CalField::Slope:
        return m_store.text(CalibrationStore::SlopeKey);
    case CalField::SerialNumber:
        return m_store.text(CalibrationStore::SerialNumberKey);
    case CalField::CalTemp:
        break;
    }
    return {};
}

QDate CalibrationSession::loadStoredDate()
{
    m_rec.CalDate = m_store.date();
    return m_rec.CalDate.date;
}

void CalibrationSession::fieldChanged(CalField field, const QString &text)
{
    if (field == CalField::SerialNumber) {
        m_rec.SerialNumber = text;
        return;
    }
    if (field == CalField::CalTemp)
        m_model.setCalTemperatureText(text);
    double &target = field == CalField::Offset  ? m_rec.PhOffset
                     : field == CalField::Slope ? m_rec.PhSlope
                                                : m_rec.PhTemp;
    if (const std::optional<double> value = textToNumber(text))
        target = *value;
}

void CalibrationSession::dateChanged(QDate date)
{
    m_rec.CalDate = DateValue{date, {}};
}

void CalibrationSession::switchReadsOn()
{
    // The last switch-on may still be on its way out (its refusal told, the
    // line going back): it is not started again under itself.
    if (m_state != ReadsState::Off || !m_opening.done())
        return;
    setReadsState(ReadsState::Starting);
    m_opening = openForReads();
    m_opening.start();
}

Task<void> CalibrationSession::openForReads()
{
    m_waitingForLine = true;
    LineLease lease = co_await m_link.acquire();
    m_waitingForLine = false;
    const OpenResult opened = m_link.openLine(lease);
    if (!opened.ok()) {
        // The switch shows on until the refusal is acknowledged, as it stood
        // when the operator pressed it; then the line goes back as a
        // switch-off gives it back, without telling the same refusal twice.
        co_await m_notices.raise(NoticeSource::Line, m_link.openFailureText(opened),
                                 AppTexts::AppTitle);
        lease.release();
        co_await endReads(opened);
        co_return;
    }
    setReadsState(ReadsState::On);
    m_buffers.readsStarted();
    tmrCal->start();
    m_calDisplay.setPhSwitchEnabled(false);
    emit readsStarted();
}

void CalibrationSession::switchReadsOff()
{
    if (m_state == ReadsState::Starting) {
        // Still waiting for the line: the request leaves the queue, and the
        // switch-off goes on as if the reads had run. A switch-on whose
        // refusal is being told ends by itself.
        if (!m_waitingForLine)
            return;
        m_opening = {};
        m_waitingForLine = false;
    } else if (m_state != ReadsState::On) {
        return;
    }
    runOnLine(endReads(std::nullopt));
}

Task<void> CalibrationSession::endReads(std::optional<OpenResult> alreadyTold)
{
    setReadsState(ReadsState::Ending);
    tmrCal->stop();
    // A read in progress asked for the line first, so it ends first: the
    // port is never closed under it.
    LineLease lease = co_await m_link.acquire();
    const OpenResult reopened = m_link.restoreNormalLine(lease);
    if (!reopened.ok() && !(alreadyTold && alreadyTold->error == reopened.error &&
                            alreadyTold->reason == reopened.reason))
        co_await m_notices.raise(NoticeSource::Line, m_link.openFailureText(reopened),
                                 AppTexts::AppTitle);
    lease.release();
    setReadsState(ReadsState::Off);
    m_calDisplay.setPhSwitchEnabled(true);
    emit plottingPaused();
    emit readsEnded();
}

void CalibrationSession::end()
{
    if (m_state != ReadsState::Off) {
        // Going off already, or about to (a refused switch-on): the line goes
        // back by that.
        switchReadsOff();
        return;
    }
    // Nothing was read at the calibration settings, so plotting goes on, but
    // the port must not stay closed at them behind the operator.
    runOnLine(restoreNormalLine());
}

Task<void> CalibrationSession::restoreNormalLine()
{
    LineLease lease = co_await m_link.acquire();
    const OpenResult reopened = m_link.restoreNormalLine(lease);
    if (!reopened.ok())
        co_await m_notices.raise(NoticeSource::Line, m_link.openFailureText(reopened),
                                 AppTexts::AppTitle);
}

void CalibrationSession::tmrCal_Timer()
{
    // Stopped for the whole read, so that no second read starts while this
    // one or its notice is in progress.
    tmrCal->stop();
    if (!m_read.done())
        return;
    m_read = readOnce();
    m_read.start();
}

Task<void> CalibrationSession::readOnce()
{
    const bool goOn = co_await ReadPhCalModule();
    // Switched off while the read waited for its reply: the switch-off has
    // done all there is to do.
    if (m_state != ReadsState::On)
        co_return;
    if (!goOn)
        switchReadsOff();
    else
        tmrCal->start();
}

Task<bool> CalibrationSession::ReadPhCalModule()
{
    const ReadResult r = co_await ReadModule(m_link, u'1');
    if (r.outcome == ReadResult::NoValidReply) {
        co_await m_notices.raise(NoticeSource::CalibrationModule, AppTexts::PhCalFail,
                                 AppTexts::AppTitle);
        co_return false;
    }
    const std::optional<double> millivolts =
        r.outcome == ReadResult::ValueRead ? moduleValueToNumber(r.field) : std::nullopt;
    if (!millivolts)
        co_return true;
    StorePhReading(m_rec, *millivolts);
    m_model.setReadout(Readout::mV, numberToText(m_rec.PhMillivolts));
    CalcPh(m_rec);
    m_model.setReadout(Readout::pH, numberToText(m_rec.PhValue));
    m_model.setReadout(Readout::Temp, numberToText(m_rec.PhTemp));
    m_buffers.addRead(m_rec.PhMillivolts);
    emit calibrationRead(m_rec.PhMillivolts);
    co_return true;
}

PointTemperature CalibrationSession::bufferTemperature(BufferTemperature source) const
{
    if (source == BufferTemperature::CalField) {
        if (const std::optional<double> celsius = textToNumber(m_model.calTemperatureText()))
            return *celsius;
        return BufferTexts::NoTemperature;
    }
    if (!isOn(m_rec.ThermOn))
        return BufferTexts::thermistorsOff(static_cast<int>(source) -
                                           static_cast<int>(BufferTemperature::Therm1) + 1);
    return source == BufferTemperature::Therm1   ? m_rec.Therm1
           : source == BufferTemperature::Therm2 ? m_rec.Therm2
                                                 : m_rec.Therm3;
}

std::variant<QString, BufferFit> CalibrationSession::bufferFit() const
{
    return m_buffers.fit(m_rec.PhSlope);
}
