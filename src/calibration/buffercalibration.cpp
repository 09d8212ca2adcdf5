// SPDX-License-Identifier: GPL-3.0-or-later
#include "buffercalibration.h"

#include "measure/conversions.h"
#include "measure/textforms.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Two buffers are the same when their labels are: 7.00 chosen from the list
// and an own buffer of pH 7 give no slope between them.
bool sameLabel(double a, double b)
{
    return std::abs(a - b) < 0.005;
}

} // namespace

void BufferCalibration::readsStarted()
{
    m_last.clear();
    m_readsSinceStart = 0;
}

void BufferCalibration::addRead(double millivolts)
{
    m_last.push_back(millivolts);
    if (m_last.size() > StableReads)
        m_last.pop_front();
    ++m_readsSinceStart;
}

std::optional<double> BufferCalibration::span() const
{
    if (m_last.size() < StableReads)
        return std::nullopt;
    const auto [lo, hi] = std::minmax_element(m_last.begin(), m_last.end());
    return *hi - *lo;
}

bool BufferCalibration::stable() const
{
    const std::optional<double> s = span();
    return s && *s < StableSpanMv;
}

double BufferCalibration::mean() const
{
    double sum = 0;
    for (double mv : m_last)
        sum += mv;
    return sum / static_cast<double>(m_last.size());
}

std::variant<QString, double> bufferPhFor(Buffer buffer, std::optional<double> ownPh,
                                          const PointTemperature &temperature)
{
    if (const QString *whyNone = std::get_if<QString>(&temperature))
        return *whyNone;
    const double celsius = std::get<double>(temperature);
    if (!(celsius > -KelvinOffset))
        return BufferTexts::BelowAbsoluteZero;
    const std::optional<double> label = buffer == Buffer::Own ? ownPh : nominalPh(buffer);
    if (!label)
        return BufferTexts::NoOwnPh;
    if (!(*label >= OwnPhLowest && *label <= OwnPhHighest))
        return BufferTexts::ownPhOffScale(*label);
    if (buffer == Buffer::Own)
        return *label;
    if (const std::optional<double> ph = bufferPh(buffer, celsius))
        return *ph;
    return BufferTexts::outsideTable(celsius);
}

std::optional<QString> BufferCalibration::refusal(int index, Buffer buffer,
                                                  std::optional<double> ownPh,
                                                  const PointTemperature &temperature) const
{
    // Too few reads first: then there is nothing to correct, only to wait.
    if (m_readsSinceStart < StableReads)
        return BufferTexts::tooFewReads(m_readsSinceStart);
    const std::variant<QString, double> ph = bufferPhFor(buffer, ownPh, temperature);
    if (const QString *why = std::get_if<QString>(&ph))
        return *why;
    const std::optional<double> label = buffer == Buffer::Own ? ownPh : nominalPh(buffer);
    const double mv = mean();
    for (int other = 0; other < Points; ++other) {
        const std::optional<TakenPoint> &p = m_points[static_cast<std::size_t>(other)];
        if (other == index || !p)
            continue;
        if (sameLabel(p->labelPh, *label))
            return BufferTexts::sameBuffer(other + 1);
        if (std::abs(p->point.millivolts - mv) < MinPointDistanceMv)
            return BufferTexts::tooClose(other + 1, std::abs(p->point.millivolts - mv));
    }
    return std::nullopt;
}

std::optional<QString> BufferCalibration::take(int index, Buffer buffer,
                                               std::optional<double> ownPh,
                                               const PointTemperature &temperature,
                                               BufferTemperature source)
{
    if (std::optional<QString> why = refusal(index, buffer, ownPh, temperature))
        return why;
    const double celsius = std::get<double>(temperature);
    const double label = buffer == Buffer::Own ? *ownPh : *nominalPh(buffer);
    const double ph = buffer == Buffer::Own ? *ownPh : *bufferPh(buffer, celsius);
    m_points[static_cast<std::size_t>(index)] =
        TakenPoint{buffer, label, {mean(), ph, celsius}, source, span().value_or(0)};
    return std::nullopt;
}

std::optional<double> BufferCalibration::lastMean() const
{
    if (!span())
        return std::nullopt;
    return mean();
}

void BufferCalibration::clear(int index)
{
    m_points[static_cast<std::size_t>(index)].reset();
}

void BufferCalibration::clearAll()
{
    for (std::optional<TakenPoint> &p : m_points)
        p.reset();
}

const std::optional<TakenPoint> &BufferCalibration::point(int index) const
{
    return m_points[static_cast<std::size_t>(index)];
}

std::variant<QString, BufferFit> BufferCalibration::fit(double keptSlope) const
{
    std::vector<BufferPoint> taken;
    for (const std::optional<TakenPoint> &p : m_points)
        if (p)
            taken.push_back(p->point);
    if (taken.empty())
        return BufferTexts::NoPoints;
    const std::optional<BufferFit> f = fitBuffers(taken, keptSlope);
    if (!f)
        return BufferTexts::NoSlope;
    if (!(f->slope > 0))
        return BufferTexts::SlopeNotPositive;
    return *f;
}

QString describeFit(const BufferFit &fit)
{
    const ElectrodeHealth h = judgeElectrode(fit.offset, fit.slope);
    const QString offset = numberToDecimals(h.offsetMv, 1);
    QString line = QStringLiteral("Slope %1 %, offset %2 mV")
                       .arg(numberToDecimals(h.slopePercent, 1),
                            offset.startsWith(u'-') ? offset : QStringLiteral("+") + offset);
    if (fit.worstResidualPh)
        line += QStringLiteral(", residual %1 pH").arg(numberToDecimals(*fit.worstResidualPh, 3));
    QStringList warnings;
    if (!h.slopeAccepted)
        warnings << QStringLiteral("slope outside %1 to %2 %")
                        .arg(numberToDecimals(SlopeAcceptedLowPercent, 0),
                             numberToDecimals(SlopeAcceptedHighPercent, 0));
    if (!h.offsetAccepted)
        warnings << QStringLiteral("offset beyond %1 mV")
                        .arg(numberToDecimals(ElectrodeOffsetAcceptedMv * StartupPhSlope, 1));
    if (!warnings.isEmpty())
        line += QStringLiteral("\nWarning: %1; check the electrode.")
                    .arg(warnings.join(QStringLiteral(", ")));
    return line;
}

namespace BufferTexts {

QString tooFewReads(int reads)
{
    return QStringLiteral("Wait for %1 calibration reads before taking a point (%2 so far).")
        .arg(BufferCalibration::StableReads)
        .arg(reads);
}

QString unstable(double spanMv)
{
    return QStringLiteral("The reading is not stable: the last %1 reads span %2 mV.\n"
                          "Take it anyway?")
        .arg(BufferCalibration::StableReads)
        .arg(numberToDecimals(spanMv, 2));
}

QString sameBuffer(int otherPoint)
{
    return QStringLiteral("Point %1 was taken in the same buffer. Take each point in a "
                          "different buffer.")
        .arg(otherPoint);
}

QString tooClose(int otherPoint, double distanceMv)
{
    return QStringLiteral("The reading is only %1 mV from point %2: too close to give a "
                          "slope. Is the probe in the new buffer?")
        .arg(numberToDecimals(distanceMv, 1))
        .arg(otherPoint);
}

QString outsideTable(double celsius)
{
    return QStringLiteral("The buffer table covers %1 to %2 °C; %3 °C is outside it.")
        .arg(numberToDecimals(BufferTableLowestC, 0), numberToDecimals(BufferTableHighestC, 0),
             numberToDecimals(celsius, 1));
}

const QString NoTemperature = QStringLiteral("The temperature field holds no number.");
const QString BelowAbsoluteZero = QStringLiteral("The temperature is below absolute zero.");

QString thermistorsOff(int thermistor)
{
    return QStringLiteral("Thermistor %1 is not being read: switch the thermistors on in the "
                          "main window, or take the temperature from the field.")
        .arg(thermistor);
}

const QString NoOwnPh = QStringLiteral("Enter the pH of your own buffer first.");

QString ownPhOffScale(double ph)
{
    return QStringLiteral("pH %1 is not on the pH scale (%2 to %3).")
        .arg(numberToText(ph), numberToText(OwnPhLowest), numberToText(OwnPhHighest));
}

const QString SlopeNotPositive =
    QStringLiteral("The points give a slope of zero or below: was the probe in the buffer each "
                   "point names?");
const QString NoPoints = QStringLiteral("Take at least one buffer point first.");
const QString NoSlope = QStringLiteral("The points give no slope.");

QString settling(int reads)
{
    return QStringLiteral("Settling: %1 of %2 reads")
        .arg(reads)
        .arg(BufferCalibration::StableReads);
}

QString stable(double spanMv)
{
    return QStringLiteral("Stable (%1 mV)").arg(numberToDecimals(spanMv, 2));
}

QString unsettled(double spanMv)
{
    return QStringLiteral("Not stable (%1 mV)").arg(numberToDecimals(spanMv, 2));
}

} // namespace BufferTexts
