// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the Comm Port box into a PNG: commportshot OUT.png [--sample]. It
// lists the serial ports this machine reports; with --sample, or on a machine
// with none (a build box), two sample ports instead, and says so.
#include "core/apptexts.h"
#include "ui/common/commportdialog.h"

#include <QApplication>
#include <QPixmap>
#include <QTreeWidget>
#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    const bool sample = args.size() == 3 && args.at(2) == QStringLiteral("--sample");
    if (args.size() != 2 && !sample)
        return 2;
    QList<SerialPortEntry> ports = sample ? QList<SerialPortEntry>() : availableSerialPorts();
    if (ports.isEmpty()) {
        std::fprintf(stderr, "showing two sample ports, not this machine's\n");
        ports = {
            {QStringLiteral("/dev/ttyS0"), QStringLiteral("16550A UART"), QString(), 1, {}, 0, 0},
            {QStringLiteral("/dev/ttyUSB0"),
             QStringLiteral("USB-Serial Controller"),
             QStringLiteral("Acme Devices"),
             std::nullopt,
             {},
             0,
             0}};
    }
    CommPortDialog box(AppTexts::CommPortPrompt, AppTexts::CommPortTitle, ports);
    box.resize(box.sizeHint().expandedTo({460, 0}));
    box.show();
    // As the operator sees it after picking the last port.
    auto *list = box.findChild<QTreeWidget *>(QStringLiteral("portList"));
    list->setCurrentItem(list->topLevelItem(list->topLevelItemCount() - 1));
    QApplication::processEvents();
    return box.grab().save(args.at(1)) ? 0 : 1;
}
