// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzzrun.h"
#include "syncwait.h"

#include "replymodel.h"

#include "core/apptexts.h"
#include "measure/conversions.h"
#include "measure/textforms.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

// Aborting makes the fuzzer keep the input that led here; detail carries the offending text, so
// the failure can be read without a rerun.
void check(bool ok, const char *what, const std::string &detail)
{
    if (ok)
        return;
    std::fprintf(stderr, "fuzz_reply: check failed: %s [%s]\n", what, detail.c_str());
    std::abort();
}

QByteArray FuzzInput::chunk()
{
    // The length byte is cut to what is left, so m_pos never passes m_size: a length of 200 with 5
    // bytes left gives those 5.
    std::size_t n = byte();
    if (n > m_size - m_pos)
        n = m_size - m_pos;
    const QByteArray bytes(reinterpret_cast<const char *>(m_data + m_pos),
                           static_cast<qsizetype>(n));
    m_pos += n;
    return bytes;
}

bool TappedPort::output(const QByteArray &bytes)
{
    // A command sent to a closed port opens no exchange, so the count grows only with commands
    // that could be answered.
    if (isOpen())
        exchanges.push_back({bytes, {}});
    return FakeSerialComm::output(bytes);
}

QByteArray TappedPort::input()
{
    const QByteArray bytes = FakeSerialComm::input();
    // A drain may take several reads; all of them join the latest command's exchange. Bytes read
    // before the first command belong to none.
    if (!exchanges.empty())
        exchanges.back().read += bytes;
    return bytes;
}

FuzzRun::FuzzRun(FuzzInput &in)
{
    rec.PhOffset = StartupPhOffset;
    rec.PhSlope = StartupPhSlope;
    rec.ThermSelect = 1;
    display.watch(model);
    // The wait is only noted down, so no real time passes and exchange() can check its number and
    // length.
    link.setWait([this](std::chrono::milliseconds ms) { waits.push_back(ms); });
    comm.open();
    dialogs.onMessage = [this](const QString &) {
        // The callbacks hold this, and the responder holds the input by reference: the run must
        // stay at its address and the input must outlive it.
        if (!ticksInsideBoxes || !guarded)
            return;
        const std::size_t exchangesBefore = comm.exchanges.size();
        const qsizetype messagesBefore = dialogs.messages.size();
        guarded = false; // one level deep is enough, whatever goes wrong
        poller.PollCycle();
        guarded = true;
        // The nested cycle must have turned back at once, with no command sent and no message
        // shown.
        check(comm.exchanges.size() == exchangesBefore && dialogs.messages.size() == messagesBefore,
              "a polling cycle ran inside a box of a read or a cycle");
    };
    // What the line sends back to each command comes from the input.
    comm.setResponder([this, &in](const QByteArray &) {
        // The order of these reads gives the input its meaning. The bytes 2 A B 1 5 1 C 0 put AB
        // on the line at once, C after 5 reads, and nothing after the drain.
        const QByteArray before = in.chunk();
        const unsigned during = in.byte() % 4u;
        for (unsigned i = 0; i < during; ++i) {
            // Taken in a statement of its own, because C++ leaves open which argument of a call is
            // evaluated first.
            const auto afterReads = static_cast<int>(in.byte());
            comm.arriveAfterReads(in.chunk(), afterReads);
        }
        comm.arriveAfterDrain(in.chunk());
        return before;
    });
}

void checkDrain(TappedPort &comm, const std::string &read)
{
    check(read.size() <= static_cast<std::size_t>(LineConstants::ReceiveBufferSize),
          "one drain takes at most the receive buffer");
    // Only a full buffer may leave bytes behind; a shorter drain must have emptied the line.
    check(read.size() == static_cast<std::size_t>(LineConstants::ReceiveBufferSize) ||
              comm.waiting() == 0,
          "the drain stopped while bytes were waiting", read);
}

void checkNumber(const QString &field)
{
    const std::optional<double> accepted = moduleValueToNumber(field);
    const std::optional<std::string> decimal =
        ReplyModel::decimalText(field.toLatin1().toStdString());
    // Both parsers must accept or both refuse, so past the return below decimal holds a value too.
    check(accepted.has_value() == decimal.has_value(),
          accepted ? "a value that is no decimal number was accepted"
                   : "a decimal number was refused",
          field.toStdString());
    if (!accepted)
        return;
    check(std::isfinite(*accepted), "an accepted number is not finite", *decimal);
    // Exact equality is meant: both conversions must round to the same double.
    check(*accepted == std::strtod(decimal->c_str(), nullptr),
          "an accepted number differs from strtod", *decimal);
}

namespace {

void checkFinite(double v, const char *what)
{
    check(std::isfinite(v), what);
}

void checkReadoutText(const QString &text)
{
    // A read-out keeps the separator of the locale it was written in, and
    // the run swaps between a period and a comma.
    check(text.size() <= 24, "a read-out longer than 24 characters", text.toStdString());
    int separators = 0;
    for (const QChar c : text) {
        const bool separator = c == u'.' || c == u',';
        separators += separator ? 1 : 0;
        const bool fits = (c >= u'0' && c <= u'9') || c == u'-' || c == u'+' || c == u'E' ||
                          c == u'e' || separator;
        check(fits, "a read-out holds a character that is no part of a number", text.toStdString());
    }
    // Periods and commas count together, so 1,234.5 fails with two: grouping marks are not
    // allowed.
    check(separators <= 1, "a read-out with more than one separator", text.toStdString());
}

} // namespace

// Runs after every step, so these rules must hold between steps whatever the line sent, starting
// from the values the constructor sets.
void checkInvariants(const FuzzRun &run)
{
    const MeasurementRecord &r = run.rec;
    for (const double v : {r.Therm1, r.Therm2, r.Therm3, r.FlowHz, r.LitersPerMin, r.TotalLiters,
                           r.PulseTotal, r.PhTemp, r.PhValue, r.PhVolts, r.PhMillivolts})
        checkFinite(v, "a record value is not finite");
    for (const qint16 s : {r.FlowOn, r.PhOn, r.ThermOn})
        check(s == SwitchOn || s == SwitchOff, "a switch holds neither 0 nor -1");
    check(r.ThermSelect >= 1 && r.ThermSelect <= 3, "ThermSelect left 1 to 3");
    for (const QString &text : run.display.readouts)
        checkReadoutText(text);
    for (const double v : run.display.bars)
        checkFinite(v, "a bar value is not finite");
}
