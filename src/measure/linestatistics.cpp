// SPDX-License-Identifier: GPL-3.0-or-later
#include "linestatistics.h"

#include "core/apptexts.h"
#include "core/utctime.h"
#include "link/linestate.h"
#include "link/readmodule.h"
#include "textforms.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
// A week of unplugs is a few dozen; beyond this many the oldest go.
constexpr int OutagesKept = 100;

struct OutcomeName
{
    ExchangeOutcome outcome;
    const char *text; // the Line window's
    const char *key;  // the published statistics'
};
constexpr OutcomeName OutcomeNames[ExchangeOutcomeCount] = {
    {ExchangeOutcome::Valid, "valid", "valid"},
    {ExchangeOutcome::NoReply, "no reply", "no_reply"},
    {ExchangeOutcome::Question, "refused (?)", "question"},
    {ExchangeOutcome::EmptyField, "too short", "empty_field"},
    {ExchangeOutcome::NoNumber, "no number", "no_number"},
    {ExchangeOutcome::Unframed, "no whole frame", "unframed"},
    {ExchangeOutcome::TrailingBytes, "bytes after the frame", "trailing_bytes"},
    {ExchangeOutcome::Overflow, "overflow", "overflow"},
};

int lastFrameStart(const QByteArray &drained)
{
    for (qsizetype i = drained.size() - 1; i >= 0; --i) {
        const char c = static_cast<char>(drained.at(i) & 0x7F);
        if (c == '*' || c == '?')
            return static_cast<int>(i);
    }
    return -1;
}

// The module the read asked: the one at that address at the line settings
// it was sent at; a polled module asked at the calibration settings (where it
// cannot answer) is counted as itself all the same.
std::optional<Module> moduleAsked(const LineExchange &exchange)
{
    std::optional<Module> other;
    for (const ModuleSpec &m : LineModules) {
        if (QLatin1Char(m.address) != exchange.address)
            continue;
        if (m.calibrationLine == exchange.calibrationLine)
            return m.module;
        if (!m.calibrationLine)
            other = m.module;
    }
    return other;
}
} // namespace

quint64 ModuleStatistics::badTotal() const
{
    quint64 n = 0;
    for (quint64 b : bad)
        n += b;
    return n;
}

LineStatistics::LineStatistics(Now now, QObject *parent)
    : LineStatistics(
          std::move(now), [] { return std::chrono::steady_clock::now(); }, parent)
{
}

LineStatistics::LineStatistics(const Clock &clock, QObject *parent)
    : LineStatistics([&clock] { return clock.now(); }, [&clock] { return clock.monotonic(); },
                     parent)
{
}

LineStatistics::LineStatistics(Now now, Monotonic monotonic, QObject *parent)
    : QObject(parent), m_now(std::move(now)), m_monotonic(std::move(monotonic)), m_since(look())
{
    for (std::size_t i = 0; i < LineModules.size(); ++i)
        m_modules[i].module = LineModules[i].module;
}

void LineStatistics::watch(SerialLink &link)
{
    connect(&link, &SerialLink::exchanged, this, &LineStatistics::record);
    connect(&link, &SerialLink::stateChanged, this, &LineStatistics::lineStateChanged);
}

ExchangeOutcome LineStatistics::classify(const QByteArray &drained, const QString &reply,
                                         const ReadResult &parsed)
{
    if (drained.isEmpty())
        return ExchangeOutcome::NoReply;
    if (drained.size() >= LineConstants::ReceiveBufferSize)
        return ExchangeOutcome::Overflow;
    if (reply == LineConstants::TimeoutReply) {
        // A frame that ended, with more after its carriage return, is told
        // apart from bytes that never made a frame.
        for (qsizetype i = 0; i < drained.size(); ++i) {
            const char c = static_cast<char>(drained.at(i) & 0x7F);
            if ((c == '*' || c == '?') && drained.indexOf('\r', i) >= 0)
                return ExchangeOutcome::TrailingBytes;
        }
        return ExchangeOutcome::Unframed;
    }
    if (reply.startsWith(u'?'))
        return ExchangeOutcome::Question;
    if (parsed.outcome == ReadResult::EmptyField)
        return ExchangeOutcome::EmptyField;
    if (parsed.outcome != ReadResult::ValueRead)
        return ExchangeOutcome::Unframed;
    return moduleValueToNumber(parsed.field) ? ExchangeOutcome::Valid : ExchangeOutcome::NoNumber;
}

int LineStatistics::bytesAhead(const QByteArray &drained)
{
    return std::max(0, lastFrameStart(drained));
}

const ModuleStatistics &LineStatistics::module(Module module) const
{
    return m_modules[static_cast<std::size_t>(module)];
}

void LineStatistics::record(const LineExchange &exchange)
{
    const std::optional<Module> module = moduleAsked(exchange);
    if (!module)
        return;
    const QDateTime at = look();
    const ExchangeOutcome outcome = classify(exchange.drained, exchange.reply, exchange.parsed);
    ModuleStatistics &m = m_modules[static_cast<std::size_t>(*module)];
    if (outcome == ExchangeOutcome::Valid) {
        ++m.valid;
        m.lastGood = at;
    } else if (outcome == ExchangeOutcome::NoReply) {
        ++m.noReply;
    } else {
        ++m.bad[static_cast<std::size_t>(outcome)];
    }
    if (outcome != ExchangeOutcome::Overflow)
        m.lateBytes += static_cast<quint64>(bytesAhead(exchange.drained));

    TrafficEntry entry{at, *module, exchange.command, exchange.drained, outcome};
    m_traffic.push_back(entry);
    while (m_traffic.size() > TrafficKept)
        m_traffic.pop_front();
    emit exchangeRecorded(entry);
    emit changed();
}

void LineStatistics::lineStateChanged(LineState state)
{
    // Tries to reopen while the device is away belong to the outage that is
    // still open; only a line that came back can be lost anew.
    const bool away = !m_outages.isEmpty() && !m_outages.last().back.isValid();
    if (state == LineState::Lost && !away) {
        m_outages.append({look(), {}});
        while (m_outages.size() > OutagesKept)
            m_outages.removeFirst();
        emit changed();
    } else if (state == LineState::Open && !m_outages.isEmpty() &&
               !m_outages.last().back.isValid()) {
        m_outages.last().back = look();
        emit changed();
    }
}

int LineStatistics::reconnects() const
{
    int n = 0;
    for (const LineOutage &o : m_outages)
        n += o.back.isValid() ? 1 : 0;
    return n;
}

QDateTime LineStatistics::look()
{
    const QDateTime at = m_now();
    if (const auto step = m_stepWatch.look(at, m_monotonic())) {
        m_clockSteps.append({at, ClockStepWatch::seconds(*step)});
        while (m_clockSteps.size() > ClockStepsKept)
            m_clockSteps.removeFirst();
    }
    return at;
}

void LineStatistics::reset()
{
    m_clockSteps.clear();
    m_since = look();
    for (ModuleStatistics &m : m_modules) {
        const Module module = m.module;
        m = ModuleStatistics();
        m.module = module;
    }
    m_traffic.clear();
    // An outage still in progress stays: its return is still to be told.
    QList<LineOutage> open;
    if (!m_outages.isEmpty() && !m_outages.last().back.isValid())
        open.append(m_outages.last());
    m_outages = open;
    emit changed();
}

QByteArray LineStatistics::json(LineState state) const
{
    QJsonObject modules;
    for (const ModuleStatistics &m : m_modules) {
        QJsonObject bad;
        for (const OutcomeName &o : OutcomeNames) {
            if (o.outcome != ExchangeOutcome::Valid && o.outcome != ExchangeOutcome::NoReply)
                bad.insert(QLatin1String(o.key),
                           static_cast<qint64>(m.bad[static_cast<std::size_t>(o.outcome)]));
        }
        modules.insert(
            QLatin1String(moduleSpec(m.module).key),
            QJsonObject{{QStringLiteral("valid"), static_cast<qint64>(m.valid)},
                        {QStringLiteral("no_reply"), static_cast<qint64>(m.noReply)},
                        {QStringLiteral("bad"), bad},
                        {QStringLiteral("late_bytes"), static_cast<qint64>(m.lateBytes)},
                        {QStringLiteral("last_good"), utcText(m.lastGood, UtcForm::Seconds)}});
    }
    QJsonArray outages;
    for (const LineOutage &o : m_outages)
        outages.append(QJsonObject{{QStringLiteral("lost"), utcText(o.lost, UtcForm::Seconds)},
                                   {QStringLiteral("back"), utcText(o.back, UtcForm::Seconds)}});
    // Stamps come from the wall clock as it is; a step explains stamps that
    // go backwards or jump.
    QJsonArray steps;
    for (const ClockStep &c : m_clockSteps)
        steps.append(QJsonObject{{QStringLiteral("seen"), utcText(c.seen, UtcForm::Seconds)},
                                 {QStringLiteral("step_s"), c.seconds}});
    const QJsonObject root{{QStringLiteral("state"), lineStateName(state)},
                           {QStringLiteral("since"), utcText(m_since, UtcForm::Seconds)},
                           {QStringLiteral("reconnects"), reconnects()},
                           {QStringLiteral("outages"), outages},
                           {QStringLiteral("clock_steps"), steps},
                           {QStringLiteral("modules"), modules}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

QString LineStatistics::moduleName(Module module)
{
    return QLatin1String(moduleSpec(module).name);
}

QString LineStatistics::outcomeName(ExchangeOutcome outcome)
{
    return QLatin1String(OutcomeNames[static_cast<int>(outcome)].text);
}

QString LineStatistics::escaped(const QByteArray &bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto u = static_cast<uchar>(c);
        if (u == '\r')
            out += QStringLiteral("\\r");
        else if (u == '\n')
            out += QStringLiteral("\\n");
        else if (u == '\\')
            out += QStringLiteral("\\\\");
        else if (u >= 0x20 && u < 0x7F)
            out += QChar(u);
        else
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
    }
    return out;
}
