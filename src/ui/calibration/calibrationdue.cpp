// SPDX-License-Identifier: GPL-3.0-or-later
#include "calibrationdue.h"

#include "ui/common/elidedlabel.h"
#include "ui/common/statuspanel.h"

#include <QStatusBar>

QLabel *addCalibrationDueLabel(QStatusBar *bar)
{
    // In the room the first panel's text leaves, elided where that is short,
    // the whole text in its tooltip: the window keeps its designed width.
    auto *label = new ElidedLabel(bar);
    label->setObjectName(QStringLiteral("lblCalibrationDue"));
    label->setContentsMargins(4, 0, 4, 0);
    if (auto *first = bar->findChild<StatusPanel *>(QStringLiteral("Panel1")))
        first->addAside(label);
    else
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
