// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>

struct StationCore;
class FrmLogKolmira;
class Logger;

// Logging the readings to a file: the logger, its Setup window, and Save
// Plot, which names the plot after the log in use.
class StationLogging : public QObject
{
    Q_OBJECT
public:
    StationLogging(StationCore &station, QObject *parent = nullptr);

    Logger &logger() { return *m_logger; }
    void closeWindow();
    // The log file closed; what was logged is on the disk.
    void close();

private:
    void showSetup();

    StationCore &m_station;
    Logger *m_logger;
    QPointer<FrmLogKolmira> m_window;
};
