// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The review's names for the numbers of a row, from the quantity table.

#include "measure/quantities.h"

#include <QString>
#include <QStringList>

namespace AppTexts {

// The numbers of a row as traces, in log column order: name and unit.
inline QStringList reviewTraceTexts(const char *QuantitySpec::*text)
{
    QStringList texts;
    for (std::size_t c = 0; c < LogColumnCount; ++c)
        texts << QString::fromUtf8(quantitySpec(static_cast<LogColumn>(c)).*text);
    return texts;
}
inline const QStringList ReviewTraceNames = reviewTraceTexts(&QuantitySpec::reviewName);
inline const QStringList ReviewTraceUnits = reviewTraceTexts(&QuantitySpec::reviewUnit);

} // namespace AppTexts
