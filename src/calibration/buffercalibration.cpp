// SPDX-License-Identifier: GPL-3.0-or-later
#include "buffercalibration.h"

#include "measure/conversions.h"

#include <QLocale>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {

// Two buffers are the same when their labels are: 7.00 chosen from the list
// and an own buffer of pH 7 give no slope between them.
bool sameLabel(double a, double b)
{
    return std::abs(a - b) < 0.005;
}

} // namespace

QString fixedText(double value, int decimals)
{
    // Without thousands separators, as every other number the program shows.
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', decimals);
}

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

std::optional<QString> BufferCalibration::refusal(int index, Buffer buffer,
                                                  std::optional<double> ownPh,
                                                  std::optional<double> celsius) const
{
    if (m_readsSinceStart < StableReads)
        return BufferTexts::tooFewReads(m_readsSinceStart);
    if (!celsius)
        return BufferTexts::NoTemperature;
    const std::optional<double> label = buffer == Buffer::Own ? ownPh : nominalPh(buffer);
    if (!label)
        return BufferTexts::NoOwnPh;
    if (buffer != Buffer::Own && !bufferPh(buffer, *celsius))
        return BufferTexts::outsideTable(*celsius);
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
                                               std::optional<double> celsius)
{
    if (std::optional<QString> why = refusal(index, buffer, ownPh, celsius))
        return why;
    const double label = buffer == Buffer::Own ? *ownPh : *nominalPh(buffer);
    const double ph = buffer == Buffer::Own ? *ownPh : *bufferPh(buffer, *celsius);
    m_points[static_cast<std::size_t>(index)] = TakenPoint{buffer, label, {mean(), ph, *celsius}};
    return std::nullopt;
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
    if (const std::optional<BufferFit> f = fitBuffers(taken, keptSlope))
        return *f;
    return BufferTexts::NoSlope;
}

QString describeFit(const BufferFit &fit)
{
    const ElectrodeHealth h = judgeElectrode(fit.offset, fit.slope);
    QString line =
        QStringLiteral("Slope %1 %, offset %2%3 mV")
            .arg(fixedText(h.slopePercent, 1), h.offsetMv >= 0 ? QStringLiteral("+") : QString(),
                 fixedText(h.offsetMv, 1));
    if (fit.worstResidualPh)
        line += QStringLiteral(", residual %1 pH").arg(fixedText(*fit.worstResidualPh, 3));
    QStringList warnings;
    if (!h.slopeAccepted)
        warnings << QStringLiteral("slope outside %1 to %2 %")
                        .arg(fixedText(SlopeAcceptedLowPercent, 0), fixedText(SlopeAcceptedHighPercent, 0));
    if (!h.offsetAccepted)
        warnings << QStringLiteral("offset beyond %1 mV")
                        .arg(fixedText(ElectrodeOffsetAcceptedMv * StartupPhSlope, 0));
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
        .arg(fixedText(spanMv, 2));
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
        .arg(fixedText(distanceMv, 1))
        .arg(otherPoint);
}

QString outsideTable(double celsius)
{
    return QStringLiteral("The buffer table covers %1 to %2 °C; %3 °C is outside it.")
        .arg(fixedText(BufferTableLowestC, 0), fixedText(BufferTableHighestC, 0), fixedText(celsius, 1));
}

const QString NoTemperature = QStringLiteral("The temperature field holds no number.");
const QString NoOwnPh = QStringLiteral("Enter the pH of your own buffer first.");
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
    return QStringLiteral("Stable (%1 mV)").arg(fixedText(spanMv, 2));
}

QString unsettled(double spanMv)
{
    return QStringLiteral("Not stable (%1 mV)").arg(fixedText(spanMv, 2));
}

} // namespace BufferTexts
