// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/qtserialcomm.h"
#include "link/seriallink.h"
#include "ui/frmmain.h"
#include "ui/widgetdialogs.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QtSerialComm comm;
    WidgetDialogs dialogs;
    SerialLink link(comm, dialogs);
    frmMain window(link);
    dialogs.setParent(&window);
    window.show();
    window.load();
    return app.exec();
}
