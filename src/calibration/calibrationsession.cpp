// SPDX-License-Identifier: GPL-3.0-or-later
#include "calibrationsession.h"

#include "apptexts.h"
#include "calibrationdisplay.h"
#include "coefficientstore.h"
#include "link/operatordialogs.h"
#include "link/readmodule.h"
#include "link/seriallink.h"
#include "measure/conversions.h"
#include "measure/measurementdisplay.h"
#include "measure/measurementrecord.h"
#include "measure/textforms.h"

#include <QTimer>

CalibrationSession::CalibrationSession(MeasurementRecord &record, SerialLink &link,
                                       CoefficientStore &store, MeasurementDisplay &display,
                                       CalibrationDisplay &calDisplay, MessageReporter &reporter,
                                       QObject *parent)
    : QObject(parent), m_rec(record), m_link(link), m_store(store), m_display(display),
      m_calDisplay(calDisplay), m_reporter(reporter), tmrCal(new QTimer(this))
{
    tmrCal->setObjectName(QStringLiteral("tmrCal"));
    tmrCal->setInterval(CalInterval);
    connect(tmrCal, &QTimer::timeout, this, &CalibrationSession::tmrCal_Timer);
}

CalibrationSession::~CalibrationSession()
{
    // A read or a line change waiting for the line is cancelled, not resumed.
    tmrCal->stop();
    m_lineTasks.clear();
    m_read = {};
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
    runOnLine(selectCalibrationLine());
}

Task<void> CalibrationSession::selectCalibrationLine()
{
    co_await m_link.lineFree();
    m_link.SelectCalibrationLine();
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

void CalibrationSession::save()
{
    if (const std::optional<QString> reason = m_store.save(m_rec))
        m_reporter.message(AppTexts::calibrationSaveFailed(*reason), AppTexts::AppTitle);
}

void CalibrationSession::switchReadsOn()
{
    if (m_readsOn)
        return;
    runOnLine(openForReads());
}

Task<void> CalibrationSession::openForReads()
{
    co_await m_link.lineFree();
    const OpenResult opened = m_link.OpenPort();
    if (!opened.ok()) {
        // The operator has been told; the line goes back as a switch-off
        // gives it back, without telling the same refusal twice.
        co_await endReads(opened);
        co_return;
    }
    m_readsOn = true;
    m_buffers.readsStarted();
    tmrCal->start();
    m_calDisplay.setPhSwitchEnabled(false);
    emit readsStarted();
}

void CalibrationSession::switchReadsOff()
{
    if (!m_readsOn)
        return;
    runOnLine(endReads(std::nullopt));
}

Task<void> CalibrationSession::endReads(std::optional<OpenResult> alreadyTold)
{
    m_readsOn = false;
    tmrCal->stop();
    // A read in progress ends first (its exchange holds the line), so the
    // port is never closed under it.
    co_await m_link.lineFree();
    m_link.RestoreNormalLine(alreadyTold);
    m_calDisplay.setPhSwitchEnabled(true);
    emit plottingPaused();
    emit readsEnded();
}

void CalibrationSession::end()
{
    if (m_readsOn) {
        switchReadsOff();
        return;
    }
    // Nothing was read at the calibration settings, so plotting goes on, but
    // the port must not stay closed at them behind the operator.
    runOnLine(restoreNormalLine());
}

Task<void> CalibrationSession::restoreNormalLine()
{
    co_await m_link.lineFree();
    m_link.RestoreNormalLine();
}

void CalibrationSession::tmrCal_Timer()
{
    // Stopped for the whole read, so that no second read starts while this
    // one or its message box is in progress.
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
    if (!m_readsOn)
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
        m_reporter.message(AppTexts::PhCalFail, AppTexts::AppTitle);
        co_return false;
    }
    const std::optional<double> millivolts =
        r.outcome == ReadResult::ValueRead ? moduleValueToNumber(r.field) : std::nullopt;
    if (!millivolts)
        co_return true;
    StorePhReading(m_rec, *millivolts);
    m_display.setReadout(Readout::mV, numberToText(m_rec.PhMillivolts));
    CalcPh(m_rec);
    m_display.setReadout(Readout::pH, numberToText(m_rec.PhValue));
    m_display.setReadout(Readout::Temp, numberToText(m_rec.PhTemp));
    m_buffers.addRead(m_rec.PhMillivolts);
    emit calibrationRead(m_rec.PhMillivolts);
    co_return true;
}

PointTemperature CalibrationSession::bufferTemperature(BufferTemperature source,
                                                       const QString &calTempText) const
{
    if (source == BufferTemperature::CalField) {
        if (const std::optional<double> celsius = textToNumber(calTempText))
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
