// SPDX-License-Identifier: GPL-3.0-or-later
// Save, and the record it adds to the history: the coefficients, the buffer
// points they came from, the as-found check, the verdict and the note.
#include "calibrationsession.h"

#include "coefficientstore.h"
#include "core/apptexts.h"
#include "core/clock.h"
#include "core/loginname.h"
#include "core/notices.h"
#include "historykey.h"
#include "measure/conversions.h"
#include "measure/measurementrecord.h"
#include "measure/textforms.h"
#include "settings/settings.h"
#include "settings/settingsstaging.h"

#include <QScopeGuard>

#include <cmath>
#include <variant>

#include <openssl/crypto.h>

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

void CalibrationSession::save()
{
    // One act: the settings are written beside their file first, then the
    // record is added to the history, then the settings take their file's
    // place. Whichever fails, neither holds the calibration: a calibration
    // that is not in the history does not become the one in use, and one in
    // the history is the one the settings hold.
    QByteArray key;
    const auto forgetKey =
        qScopeGuard([&key] { OPENSSL_cleanse(key.data(), static_cast<std::size_t>(key.size())); });
    if (m_history) {
        const QString keyFile = Settings().value(SettingKeys::HistoryKeyFile).toString();
        if (!keyFile.isEmpty()) {
            std::variant<QByteArray, QString> read = HistoryKey::read(keyFile);
            if (const QString *why = std::get_if<QString>(&read)) {
                m_notices.tell(NoticeSource::CalibrationStore, HistoryTexts::keyRefused(*why),
                               AppTexts::AppTitle);
                return;
            }
            key = std::move(std::get<QByteArray>(read));
        }
    }
    SettingsStaging staged;
    CoefficientStore::write(staged.settings(), m_rec);
    if (m_history)
        (void)storeCalibrationInterval(staged.settings(), m_rec.SerialNumber, m_interval);
    const auto tell = [this](const QString &text) {
        m_notices.tell(NoticeSource::CalibrationStore, text, AppTexts::AppTitle);
    };
    if (const std::optional<QString> why = staged.write()) {
        tell(m_history ? HistoryTexts::settingsFailed(*why)
                       : AppTexts::calibrationSaveFailed(*why));
        return;
    }
    std::optional<CalibrationRecord> record;
    if (m_history) {
        record = makeRecord();
        if (const std::optional<QString> why = m_history->append(*record, key)) {
            tell(HistoryTexts::appendFailed(*why));
            return;
        }
    }
    if (const std::optional<QString> why = staged.commit()) {
        if (!m_history) {
            tell(AppTexts::calibrationSaveFailed(*why));
            return;
        }
        tell(HistoryTexts::settingsNotReplaced(*why, m_history->takeBackLast()));
        return;
    }
    if (record) {
        // The check is in the history now: a suggestion counts it once.
        m_asFoundInHistory = record->asFound.has_value();
        emit recorded(*record);
    }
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

std::optional<IntervalSuggestion> CalibrationSession::intervalSuggestion() const
{
    QList<double> errors = m_history
                               ? m_history->lastAsFoundErrors(m_rec.SerialNumber, SuggestionChecks)
                               : QList<double>();
    if (m_asFound && !m_asFoundInHistory)
        errors.append(m_asFound->errorPh);
    return suggestInterval(errors, storedInterval());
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
    if (const std::optional<IntervalSuggestion> s = intervalSuggestion())
        r.intervalAdvice =
            IntervalAdvice{static_cast<int>(s->to.count()), s->to == m_interval, s->why()};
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
    m_asFoundInHistory = false;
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
