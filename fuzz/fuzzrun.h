// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "boxnotices.h"
#include "fakeserialcomm.h"
#include "recordingdisplay.h"
#include "scripteddialogs.h"

#include "link/seriallink.h"
#include "measure/measurementrecord.h"
#include "measure/polling.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A failed check ends the run the way a crash would, with the reason.
void check(bool ok, const char *what, const std::string &detail = {});

// The fuzzer's bytes as a stream. Once it runs dry every byte reads as 0 and
// every chunk as empty, so any input is a complete run: the line goes silent.
class FuzzInput
{
public:
    FuzzInput(const uint8_t *data, std::size_t size) : m_data(data), m_size(size) {}
    bool empty() const { return m_pos >= m_size; }
    unsigned byte() { return m_pos < m_size ? m_data[m_pos++] : 0u; }
    // A length byte, then that many bytes (fewer where the input ends).
    QByteArray chunk();

private:
    const uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

// The scripted port, keeping apart what each exchange took off the line.
class TappedPort : public FakeSerialComm
{
public:
    struct Exchange
    {
        QByteArray command;
        QByteArray read;
    };

    bool output(const QByteArray &bytes) override;
    QByteArray input() override;

    std::vector<Exchange> exchanges;
};

// Everything one input runs against, as the program's start-up leaves it:
// the port open, the start-up coefficients, thermistor 1 chosen, every
// channel off. The reply wait is only counted, so it costs nothing.
struct FuzzRun
{
    explicit FuzzRun(FuzzInput &in);

    TappedPort comm;
    ScriptedDialogs dialogs;
    BoxNotices notices{dialogs};
    SerialLink link{comm, notices};
    MeasurementRecord rec;
    MonitorModel model{rec};
    RecordingDisplay display;
    Poller poller{rec, link, model, notices};
    std::vector<std::chrono::milliseconds> waits;
    // The read timer fires while a box of a read or a cycle is open, as it
    // does under a real modal box; it must start nothing.
    bool ticksInsideBoxes = false;
    bool guarded = false; // a read or a cycle is running
};

// The drain ends only when nothing more is waiting, or when it has taken a
// whole receive buffer.
void checkDrain(TappedPort &comm, const std::string &read);
// A value field the conversion accepts holds an optional sign, digits and at
// most one point, blanks around them, and reads as strtod reads it; every
// field of that form is accepted.
void checkNumber(const QString &field);
// Record, read-outs and bars after any step: finite numbers, short texts of
// digits, sign, exponent and the locale's separator, switches 0 or -1.
void checkInvariants(const FuzzRun &run);
