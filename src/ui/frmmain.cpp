// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmmain.h"

#include "link/seriallink.h"

#include <QMenuBar>

frmMain::frmMain(SerialLink &link, QWidget *parent) : QMainWindow(parent), m_link(link)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Kolmira QEV GUI  Ver. 1.1"));
    mnuComPort = menuBar()->addAction(QStringLiteral("Comm Port"));
    mnuComPort->setObjectName(QStringLiteral("mnuComPort"));
    connect(mnuComPort, &QAction::triggered, this, [this] { m_link.CommPortCommand(); });
    resize(880, 618);
}

void frmMain::load()
{
    m_link.OpenPort();
}
