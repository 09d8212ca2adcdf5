// SPDX-License-Identifier: GPL-3.0-or-later
// The reply path under arbitrary line bytes: the scripted port, GetReply,
// ReadModule and whole polling cycles into the record and the read-outs.
// Every result is checked against the plain rules in replymodel.h; a wrong
// one aborts with a message, as a crash would.
//
// The input is read as a stream of steps. Each step begins with one byte:
//   low two bits 0: one exchange through SendCommand and GetReply
//                1: one ReadModule
//                2: one polling cycle; bits 2-4 switch flow, pH, thermistors on
//                3: the operator: bit 2 closes or opens the port, bit 3 resets
//                   the totaliser, bits 4-5 click optTherm, bit 6 swaps the
//                   locale between C and a decimal comma, bit 7 lets the read
//                   timer fire inside message boxes from then on
// Bits 5-7 of an exchange step pick the module address. Whenever a command
// goes out, the stream says what the line sends back: a length-prefixed
// chunk that is waiting before the drain, up to three chunks that arrive
// after so many bytes of the drain were read, and a chunk that arrives only
// after the drain, to be met by the next exchange.

#include "cyclecheck.h"
#include "fuzzrun.h"
#include "replymodel.h"
#include "syncwait.h"

#include "core/apptexts.h"
#include "link/readmodule.h"
#include "measure/conversions.h"
#include "measure/textforms.h"

#include <QLocale>
#include <clocale>
#include <cstdlib>

namespace {

constexpr int MaxSteps = 32;
const char Addresses[] = {'1', '2', '3', '5', '6', '1', '0', '9'};

QString command(char address)
{
    return QStringLiteral("$%1RD\r").arg(QChar::fromLatin1(address));
}

// A direct exchange: the reply must be the model's reply for what was read,
// after exactly one reply wait; a closed port answers empty at once.
void exchange(FuzzRun &run, char address)
{
    const std::size_t exchangesBefore = run.comm.exchanges.size();
    const std::size_t waitsBefore = run.waits.size();
    const qsizetype messagesBefore = run.dialogs.messages.size();
    const bool open = run.comm.isOpen();
    sync(run.link.SendCommand(command(address)));
    const QString reply = sync(run.link.GetReply());
    if (!open) {
        check(reply.isEmpty(), "a closed port gave a reply", reply.toStdString());
        check(run.waits.size() == waitsBefore, "a closed port waited for a reply");
        check(run.dialogs.messages.size() == messagesBefore + 1 &&
                  run.dialogs.messages.last().text == AppTexts::PortNotOpen,
              "a closed port did not say so");
        return;
    }
    check(run.comm.exchanges.size() == exchangesBefore + 1, "one command, one exchange");
    check(run.waits.size() == waitsBefore + 1 && run.waits.back() == SerialLink::ReplyWait,
          "the reply wait is one wait of 35 ms");
    const std::string read = run.comm.exchanges.back().read.toStdString();
    checkDrain(run.comm, read);
    const std::string expected = ReplyModel::replyFor(read);
    check(reply.toLatin1().toStdString() == expected, "reply differs from the drain rules",
          "got '" + reply.toStdString() + "', want '" + expected + "' from '" + read + "'");
}

void readModule(FuzzRun &run, char address)
{
    const std::size_t exchangesBefore = run.comm.exchanges.size();
    const bool open = run.comm.isOpen();
    run.guarded = true;
    const ReadResult result = sync(ReadModule(run.link, QChar::fromLatin1(address)));
    run.guarded = false;
    std::string reply;
    if (open) {
        check(run.comm.exchanges.size() == exchangesBefore + 1, "one read, one exchange");
        const std::string read = run.comm.exchanges.back().read.toStdString();
        checkDrain(run.comm, read);
        check(run.comm.exchanges.back().command == command(address).toLatin1(),
              "the read command is $, the address, RD and a carriage return");
        reply = ReplyModel::replyFor(read);
    }
    const ReplyModel::Parsed expected = ReplyModel::parse(reply);
    const ReadResult::Outcome want =
        expected.outcome == ReplyModel::Outcome::ValueRead    ? ReadResult::ValueRead
        : expected.outcome == ReplyModel::Outcome::EmptyField ? ReadResult::EmptyField
                                                              : ReadResult::NoValidReply;
    check(result.outcome == want, "read outcome differs from the reply rules", reply);
    if (result.outcome != ReadResult::ValueRead)
        return;
    check(result.field.size() >= 1 && result.field.size() <= 8, "value field of 1 to 8 characters",
          result.field.toStdString());
    check(result.field.toLatin1().toStdString() == expected.field, "value field is not chars 3-10",
          reply);
    checkNumber(result.field);
}

void cycle(FuzzRun &run, unsigned op)
{
    const Channel channels[] = {Channel::Flow, Channel::Ph, Channel::Therm};
    for (int i = 0; i < 3; ++i)
        if (op & (4u << i))
            run.poller.ChannelSwitched(channels[i], true);
    const CycleCheck expected(run);
    run.guarded = true;
    cycle(run.poller);
    run.guarded = false;
    expected.verify(run);
}

void operatorStep(FuzzRun &run, unsigned op)
{
    if (op & 4u) {
        if (run.comm.isOpen())
            run.comm.close();
        else
            run.comm.open();
    }
    if (op & 8u) {
        const double total = run.rec.TotalLiters;
        run.poller.ResetTotaliser();
        check(run.rec.PulseTotal == 0 && run.rec.TotalLiters == total,
              "the totaliser reset clears the pulse total only");
    }
    const qint16 select = run.rec.ThermSelect;
    const auto index = static_cast<qint16>((op >> 4) & 3u);
    optTherm_Click(run.rec, index);
    check(run.rec.ThermSelect == (index <= 2 ? index + 1 : select), "optTherm picks 1 to 3");
    if (op & 128u)
        run.ticksInsideBoxes = !run.ticksInsideBoxes;
    if (op & 64u) {
        const bool comma = QLocale().decimalPoint() == u',';
        QLocale::setDefault(comma ? QLocale::c() : QLocale(QLocale::German, QLocale::Germany));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // strtod is the yardstick for accepted numbers: it must read a period.
    static const bool cLocale = std::setlocale(LC_NUMERIC, "C") != nullptr;
    (void)cLocale;
    QLocale::setDefault(QLocale::c());

    FuzzInput in(data, size);
    FuzzRun run(in);
    for (int step = 0; step < MaxSteps && !in.empty(); ++step) {
        const unsigned op = in.byte();
        const char address = Addresses[(op >> 5) & 7u];
        switch (op & 3u) {
        case 0:
            exchange(run, address);
            break;
        case 1:
            readModule(run, address);
            break;
        case 2:
            cycle(run, op);
            break;
        default:
            operatorStep(run, op);
            break;
        }
        checkInvariants(run);
    }
    return 0;
}
