// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

struct MeasurementRecord;
class MeasurementDisplay;
class SerialLink;

// One read of the calibration pH module (address "1" at the calibration line
// settings): stores the electrode reading, computes pH at the temperature the
// calibration window set, and writes the mV, pH and temperature read-outs.
// Returns false when the module gave no valid reply: the operator has been
// told, and calibration reads must be switched off. An empty field, or a
// field that is no number, changes nothing and returns true.
bool ReadPhCalModule(MeasurementRecord &rec, SerialLink &link, MeasurementDisplay &display);
