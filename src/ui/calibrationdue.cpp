// SPDX-License-Identifier: GPL-3.0-or-later
#include "calibrationdue.h"

#include "elidedlabel.h"

#include <QStatusBar>

QLabel *addCalibrationDueLabel(QStatusBar *bar)
{
    // Elided to the room the bar has left: the window keeps its designed
    // width, and the whole text is the tooltip.
    auto *label = new ElidedLabel(bar);
    label->setObjectName(QStringLiteral("lblCalibrationDue"));
    label->setContentsMargins(4, 0, 4, 0);
    // No shortest form of its own: an explicit minimum overrides the
    // label's hint (its margins and an ellipsis), which would widen the
    // window past its design.
    label->setMinimumWidth(1);
    bar->addPermanentWidget(label);
    return label;
}

void showCalibrationDue(QLabel *label, const QString &text, bool due)
{
    if (auto *elided = qobject_cast<ElidedLabel *>(label))
        elided->setStatusText(text);
    else
        label->setText(text);
    label->setStyleSheet(due ? QStringLiteral("color: #b00020") : QString());
}
