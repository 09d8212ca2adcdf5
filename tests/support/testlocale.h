// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLocale>
#include <clocale>

// Qt's default locale and the C library's (system error texts, printf) both
// follow the environment, so on a German machine the program writes "8,7"
// and "Datei oder Verzeichnis nicht gefunden". A test that compares such
// texts with its own sets the locale they are written in; a test that only
// compares the program's texts with each other sets none.
inline void useLocale(const QLocale &locale = QLocale::c())
{
    QLocale::setDefault(locale);
    // C.UTF-8 rather than C: file names stay UTF-8 for the C library too.
    std::setlocale(LC_ALL, "C.UTF-8");
}
