// SPDX-License-Identifier: GPL-3.0-or-later
#include "phcalread.h"

#include "apptexts.h"
#include "link/operatordialogs.h"
#include "link/readmodule.h"
#include "link/seriallink.h"
#include "measure/conversions.h"
#include "measure/measurementdisplay.h"
#include "measure/measurementrecord.h"
#include "measure/textforms.h"

bool ReadPhCalModule(MeasurementRecord &rec, SerialLink &link, MeasurementDisplay &display)
{
    const ReadResult r = ReadModule(link, u'1');
    if (r.outcome == ReadResult::NoValidReply) {
        link.dialogs().message(AppTexts::PhCalFail, AppTexts::AppTitle);
        return false;
    }
    const std::optional<double> millivolts =
        r.outcome == ReadResult::ValueRead ? moduleValueToNumber(r.field) : std::nullopt;
    if (!millivolts)
        return true;
    StorePhReading(rec, *millivolts);
    display.setReadout(Readout::mV, numberToText(rec.PhMillivolts));
    CalcPh(rec);
    display.setReadout(Readout::pH, numberToText(rec.PhValue));
    display.setReadout(Readout::Temp, numberToText(rec.PhTemp));
    return true;
}
