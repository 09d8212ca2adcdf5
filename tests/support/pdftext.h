// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a PDF the program wrote says, as poppler-utils read it.
#include <QProcess>
#include <QString>

inline QString pdfText(const QString &pdf, QString *info = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    if (info) {
        QProcess i;
        i.start(QStringLiteral("pdfinfo"), {pdf});
        i.waitForFinished(30000);
        *info = QString::fromUtf8(i.readAllStandardOutput());
    }
    return text;
}

// Blanks as pdftotext lays them out, one between words.
inline QString squeezed(const QString &text)
{
    return text.simplified();
}
