// SPDX-License-Identifier: GPL-3.0-or-later
#include "calibrationsession.h"

#include "core/apptexts.h"
#include "calibrationdisplay.h"
#include "coefficientstore.h"
#include "core/notices.h"
#include "link/readmodule.h"
#include "link/seriallink.h"
#include "measure/conversions.h"
#include "measure/measurementdisplay.h"
#include "measure/measurementrecord.h"
#include "measure/monitormodel.h"
#include "measure/textforms.h"

#include "core/clock.h"
#include "core/loginname.h"
#include "settings/settings.h"

#include <QTimer>
#include <cmath>

namespace {

QString bufferName(Buffer buffer)
{
    if (const std::optional<double> ph = nominalPh(buffer))
        return QString::number(*ph, 'f', 2);
    return QStringLiteral("own");
}

QString sourceName(BufferTemperature source)
{
    switch (source) {
    case BufferTemperature::CalField:
        return QStringLiteral("temperature field");
    case BufferTemperature::Therm1:
        return QStringLiteral("thermistor 1");
    case BufferTemperature::Therm2:
        return QStringLiteral("thermistor 2");
    case BufferTemperature::Therm3:
        break;
    }
    return QStringLiteral("thermistor 3");
}

} // namespace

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

void CalibrationSession::save()
{
    std::optional<CalibrationRecord> record;
    if (m_history) {
        // The record first: a calibration that is not in the history does
        // not become the one in use.
        record = makeRecord();
        if (const std::optional<QString> why = m_history->append(*record)) {
            m_notices.tell(NoticeSource::CalibrationStore, HistoryTexts::appendFailed(*why),
                           AppTexts::AppTitle);
            return;
        }
        Settings settings;
        if (!storeCalibrationInterval(settings, m_rec.SerialNumber, m_interval))
            (void)settings.save(); // told by the coefficients' save below
    }
    if (const std::optional<QString> reason = m_store.save(m_rec))
        m_notices.tell(NoticeSource::CalibrationStore, AppTexts::calibrationSaveFailed(*reason),
                       AppTexts::AppTitle);
    if (record)
        emit recorded(*record);
}

void CalibrationSession::setHistory(CalibrationHistory *history, const Clock *clock)
{
    m_history = history;
    m_clock = clock;
}

std::chrono::hours CalibrationSession::storedInterval() const
{
    return calibrationIntervalFor(Settings(), m_rec.SerialNumber);
}

std::optional<CalibrationRecord> CalibrationSession::makeRecord() const
{
    CalibrationRecord r;
    r.time = (m_clock ? m_clock->now() : QDateTime::currentDateTime()).toUTC();
    r.station = m_station;
    r.user = loginName();
    r.electrode = m_rec.SerialNumber;
    const auto stored = [this](const QString &key, double fallback) {
        const std::optional<QString> text = m_store.stored(key);
        return (text ? textToNumber(*text) : std::nullopt).value_or(fallback);
    };
    r.oldOffset = stored(CalibrationStore::OffsetKey, StartupPhOffset);
    r.oldSlope = stored(CalibrationStore::SlopeKey, StartupPhSlope);
    r.newOffset = m_rec.PhOffset;
    r.newSlope = m_rec.PhSlope;
    r.calDate = m_rec.CalDate.date.toString(Qt::ISODate);
    r.limits = ElectrodeLimits::load(Settings());
    // From buffers only while the fields still hold what the result put
    // there; typed over, the coefficients are the operator's.
    r.fromBuffers =
        m_applied && m_applied->offset == m_rec.PhOffset && m_applied->slope == m_rec.PhSlope;
    if (r.fromBuffers) {
        for (const std::optional<TakenPoint> &p : m_applied->points) {
            if (!p)
                continue;
            r.points.append(HistoryPoint{bufferName(p->buffer), p->labelPh, p->point.ph,
                                         p->point.millivolts, p->point.celsius,
                                         sourceName(p->source), p->spanMv});
        }
        const ElectrodeCheck fit =
            checkElectrode(m_applied->fit.offset, m_applied->fit.slope, r.limits);
        r.fitSlopePercent = fit.slopePercent;
        r.fitOffsetMv = fit.offsetMv;
        r.worstResidualPh = m_applied->fit.worstResidualPh;
    }
    const ElectrodeCheck check = checkElectrode(r.newOffset, r.newSlope, r.limits);
    r.slopePercent = check.slopePercent;
    r.offsetMv = check.offsetMv;
    r.electrodeOffsetMv = check.electrodeOffsetMv;
    r.verdict = check.overall();
    r.asFound = m_asFound;
    r.note = m_note.trimmed();
    r.intervalHours = static_cast<int>(m_interval.count());
    return r;
}

std::optional<QString> CalibrationSession::checkAsFound(Buffer buffer, std::optional<double> ownPh,
                                                        const PointTemperature &temperature)
{
    if (m_buffers.readsSinceStart() < BufferCalibration::StableReads)
        return BufferTexts::tooFewReads(m_buffers.readsSinceStart());
    const std::variant<QString, double> bufferAt = bufferPhFor(buffer, ownPh, temperature);
    if (const QString *why = std::get_if<QString>(&bufferAt))
        return *why;
    const double celsius = std::get<double>(temperature);
    const double ph = std::get<double>(bufferAt);
    const std::optional<double> mv = m_buffers.lastMean();
    if (!mv)
        return BufferTexts::tooFewReads(m_buffers.readsSinceStart());
    // As CalcPh computes it, with the coefficients the electrode was read with.
    const double readPh =
        7 + (*mv / 1000 - m_offsetInUse) /
                (NernstVoltsPerPhKelvin * m_slopeInUse * (celsius + KelvinOffset));
    if (!std::isfinite(readPh))
        return HistoryTexts::AsFoundNoSlope;
    m_asFound = AsFoundCheck{bufferName(buffer), ph, *mv, celsius, readPh, readPh - ph};
    return std::nullopt;
}

std::optional<QString> CalibrationSession::applyRefusal(const BufferFit &fit) const
{
    const ElectrodeCheck check =
        checkElectrode(fit.offset, fit.slope, ElectrodeLimits::load(Settings()));
    if (check.overall() != Verdict::Fail || !m_note.trimmed().isEmpty())
        return std::nullopt;
    return HistoryTexts::failsLimitsNeedsNote(check.slopePercent, check.electrodeOffsetMv);
}

void CalibrationSession::bufferApplied(const BufferFit &fit, double offset, double slope)
{
    Applied a{fit, offset, slope, {}};
    for (int i = 0; i < BufferCalibration::Points; ++i)
        a.points[static_cast<std::size_t>(i)] = m_buffers.point(i);
    m_applied = a;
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
    const OpenResult opened = m_link.open(lease);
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
