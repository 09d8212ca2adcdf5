// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <memory>

struct StationCore;
class FleetService;
class FleetWindow;

// File > Fleet...: the stations of a broker (the Publishing dialog's, or
// one the operator names) in a window beside the station's own, for as
// long as it stays open.
class StationFleet : public QObject
{
    Q_OBJECT
public:
    explicit StationFleet(StationCore &station, QObject *parent = nullptr);
    ~StationFleet() override;

    FleetWindow *window() const;
    void open(const QString &url);
    void closeWindow();

private:
    void ask();

    StationCore &m_station;
    std::unique_ptr<FleetService> m_service;
    QPointer<FleetWindow> m_window;
};
