// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>

// The faces the windows were drawn with are not on Linux; fallbacks from
// fonts-dejavu keep the look: a bold condensed face for the read-outs, a
// plain sans for captions. Safe to call again; only the first call counts.
inline void installFaceFallbacks()
{
    static const bool once = [] {
        QFont::insertSubstitutions(
            QStringLiteral("Haettenschweiler"),
            {QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Liberation Sans Narrow")});
        QFont::insertSubstitutions(
            QStringLiteral("MS Sans Serif"),
            {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
        return true;
    }();
    Q_UNUSED(once);
}
