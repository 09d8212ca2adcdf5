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

const char *moduleKey(NoticeSource module)
{
    switch (module) {
    case NoticeSource::FlowModule:
        return "flow";
    case NoticeSource::PhModule:
        return "ph";
    case NoticeSource::Thermistor1:
        return "therm1";
    case NoticeSource::Thermistor2:
        return "therm2";
    case NoticeSource::Thermistor3:
        return "therm3";
    default:
        break;
    }
    return "calibration";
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
    : QObject(parent), m_now(std::move(now)), m_since(m_now())
{
    for (std::size_t i = 0; i < Modules.size(); ++i)
        m_modules[i].module = Modules[i];
}

void LineStatistics::watch(SerialLink &link)
{
    connect(&link, &SerialLink::exchanged, this, &LineStatistics::record);
    connect(&link, &SerialLink::stateChanged, this, &LineStatistics::lineStateChanged);
    m_state = link.state();
}

ExchangeOutcome LineStatistics::classify(const QByteArray &drained, const QString &reply)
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
    const ReadResult r = ParseReply(reply);
    if (r.outcome == ReadResult::EmptyField)
        return ExchangeOutcome::EmptyField;
    if (r.outcome != ReadResult::ValueRead)
        return ExchangeOutcome::Unframed;
    return moduleValueToNumber(r.field) ? ExchangeOutcome::Valid : ExchangeOutcome::NoNumber;
}

int LineStatistics::bytesAhead(const QByteArray &drained)
{
    return std::max(0, lastFrameStart(drained));
}

ModuleStatistics &LineStatistics::moduleAt(NoticeSource module)
{
    for (ModuleStatistics &m : m_modules) {
        if (m.module == module)
            return m;
    }
    return m_modules.back();
}

const ModuleStatistics &LineStatistics::module(NoticeSource module) const
{
    return const_cast<LineStatistics *>(this)->moduleAt(module);
}

void LineStatistics::record(const LineExchange &exchange)
{
    // "$", the address, "RD", carriage return.
    if (exchange.command.size() < 2)
        return;
    NoticeSource module;
    switch (exchange.command.at(1).unicode()) {
    case u'1':
        module =
            exchange.calibrationLine ? NoticeSource::CalibrationModule : NoticeSource::Thermistor1;
        break;
    case u'2':
        module = NoticeSource::Thermistor2;
        break;
    case u'3':
        module = NoticeSource::Thermistor3;
        break;
    case u'5':
        module = NoticeSource::FlowModule;
        break;
    case u'6':
        module = NoticeSource::PhModule;
        break;
    default:
        return;
    }
    const QDateTime at = m_now();
    const ExchangeOutcome outcome = classify(exchange.drained, exchange.reply);
    ModuleStatistics &m = moduleAt(module);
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

    TrafficEntry entry{at, module, exchange.command, exchange.drained, outcome};
    m_traffic.push_back(entry);
    while (m_traffic.size() > TrafficKept)
        m_traffic.pop_front();
    emit exchangeRecorded(entry);
    emit changed();
}

void LineStatistics::lineStateChanged(LineState state)
{
    m_state = state;
    // Tries to reopen while the device is away belong to the outage that is
    // still open; only a line that came back can be lost anew.
    const bool away = !m_outages.isEmpty() && !m_outages.last().back.isValid();
    if (state == LineState::Lost && !away) {
        m_outages.append({m_now(), {}});
        while (m_outages.size() > OutagesKept)
            m_outages.removeFirst();
        emit changed();
    } else if (state == LineState::Open && !m_outages.isEmpty() &&
               !m_outages.last().back.isValid()) {
        m_outages.last().back = m_now();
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

void LineStatistics::reset()
{
    m_since = m_now();
    for (ModuleStatistics &m : m_modules) {
        const NoticeSource module = m.module;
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
            QLatin1String(moduleKey(m.module)),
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
    const QJsonObject root{{QStringLiteral("state"), lineStateName(state)},
                           {QStringLiteral("since"), utcText(m_since, UtcForm::Seconds)},
                           {QStringLiteral("reconnects"), reconnects()},
                           {QStringLiteral("outages"), outages},
                           {QStringLiteral("modules"), modules}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

QString LineStatistics::moduleName(NoticeSource module)
{
    switch (module) {
    case NoticeSource::FlowModule:
        return QStringLiteral("Flow (5)");
    case NoticeSource::PhModule:
        return QStringLiteral("pH (6)");
    case NoticeSource::Thermistor1:
        return QStringLiteral("Thermistor 1 (1)");
    case NoticeSource::Thermistor2:
        return QStringLiteral("Thermistor 2 (2)");
    case NoticeSource::Thermistor3:
        return QStringLiteral("Thermistor 3 (3)");
    default:
        break;
    }
    return QStringLiteral("Calibration (1, 9600)");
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
