// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "portlist.h"
#include "seriallink.h"
#include "task.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>

class Notices;

// Brings the line back by itself when its device went away (unattended
// mode): tells the loss once, then looks for the device every half second:
// where the device is a USB adapter the system reports with a serial number,
// that adapter (serial number, vendor and product) under whatever name it has
// now, and never another adapter at the old name; otherwise the same path. It reopens it at the
// line settings in force, under a lease like any other line change. Looking is a file check and,
// for an adapter, a port list: nothing that shows or costs anything.
class LineWatcher : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds LookEvery{500};

    LineWatcher(SerialLink &link, Notices &notices, PortLister ports, QObject *parent = nullptr);
    ~LineWatcher() override;

    // On in unattended mode. Switched on while the line is down, it starts
    // looking at once; switched off, it stops.
    void setEnabled(bool enabled);
    bool enabled() const { return m_enabled; }
    // The port could not be opened at start-up: look for it as for a lost one.
    void lookForDevice();
    // The operator takes the line in hand (the Comm Port command): what was
    // looked for is no longer wanted.
    void stop();
    bool looking() const { return m_timer.isActive() || !m_reopening.done(); }

    // The device looked for, and the adapter it is, where known.
    QString device() const { return m_device; }
    bool adapterKnown() const { return !m_adapter.serialNumber.isEmpty(); }

signals:
    // The device went away; told once per loss.
    void lost(const QString &device);
    // The line is open again, on this device.
    void reopened(const QString &device);

private:
    void stateChanged(LineState state);
    void remember();
    void look();
    // Where the device is now: its path, or the adapter's name now; empty
    // while it is not there.
    QString whereNow() const;
    Task<void> reopen(QString device);

    SerialLink &m_link;
    Notices &m_notices;
    PortLister m_ports;
    bool m_enabled = false;
    QString m_device;
    SerialPortEntry m_adapter;
    QTimer m_timer;
    Task<void> m_reopening;
};
