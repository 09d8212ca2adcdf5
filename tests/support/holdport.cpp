// SPDX-License-Identifier: GPL-3.0-or-later
// Holds a serial device open, as another program would, until standard input
// closes. Prints "held" once the device is open.
#include "link/qtserialcomm.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    qputenv("QEV_COMM99", argv[1]);
    QtSerialComm comm;
    comm.setCommPort(99);
    const OpenResult result = comm.open();
    if (!result.ok()) {
        std::printf("error %d %s\n", static_cast<int>(result.error), qPrintable(result.reason));
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    char buf[64];
    while (std::fgets(buf, sizeof buf, stdin)) {
    }
    return 0;
}
