// SPDX-License-Identifier: GPL-3.0-or-later
#include "calibrationdue.h"

#include <QLabel>
#include <QStatusBar>

QLabel *addCalibrationDueLabel(QStatusBar *bar)
{
    auto *label = new QLabel(bar);
    label->setObjectName(QStringLiteral("lblCalibrationDue"));
    bar->addPermanentWidget(label);
    return label;
}

void showCalibrationDue(QLabel *label, const QString &text, bool due)
{
    label->setText(text);
    label->setStyleSheet(due ? QStringLiteral("color: #b00020") : QString());
}
