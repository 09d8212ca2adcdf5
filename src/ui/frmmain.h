// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMainWindow>

class SerialLink;
class QAction;

class frmMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit frmMain(SerialLink &link, QWidget *parent = nullptr);

    // The start-up sequence; the port is opened first of all.
    void load();

    QAction *mnuComPort = nullptr;

private:
    SerialLink &m_link;
};
