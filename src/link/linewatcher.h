// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/task.h"
#include "portlist.h"
#include "seriallink.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>

class Notices;

// Keeps the line open by itself in unattended mode. Whenever the line is
// down (lost, or closed after a failed open) and nobody else has it in hand
// (the calibration window's line switching), it looks for the device every
// half second: where the device is a USB adapter the system reports with a
// serial number, that adapter (serial number, vendor and product) under
// whatever name it has now, and never another adapter at the old name;
// otherwise the same path. It reopens at the line settings in force, under a
// lease like any other line change. A loss is told once.
//
// Looking is a file check; the system's port list (which takes a while) is
// asked only when a device folder changed (a device node came or went), or
// every ten seconds, and on opening a device it was not asked about yet.
// A device that is there but does not open is tried less and less often,
// up to once a minute.
class LineWatcher : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds LookEvery{500};
    static constexpr std::chrono::seconds ListAtLeastEvery{10};
    static constexpr std::chrono::seconds RetryAtMost{60};

    LineWatcher(SerialLink &link, Notices &notices, PortLister ports, QObject *parent = nullptr);
    ~LineWatcher() override;

    // On in unattended mode: switched on while the line is down, it starts
    // looking at once; switched off, it stops.
    void setEnabled(bool enabled);
    bool enabled() const { return m_enabled; }
    // The operator takes the line in hand (the Comm Port command): a reopen
    // under way is dropped, and what is looked for from now on is the
    // device the operator chose.
    void stop();
    bool looking() const { return m_timer.isActive() || !m_reopening.done(); }

    // The device looked for, and whether the adapter behind it is known.
    QString device() const { return m_device; }
    bool adapterKnown() const { return !m_adapter.serialNumber.isEmpty(); }

signals:
    // The device went away; told once per loss.
    void lost(const QString &device);
    // The line is open again, on this device.
    void reopened(const QString &device);

private:
    void stateChanged(LineState state);
    void lookIfDown();
    void remember();
    void look();
    // Where the device is now: its path, or the adapter's name now; empty
    // while it is not there.
    QString whereNow();
    bool foldersChanged();
    Task<void> reopen(QString device);

    SerialLink &m_link;
    Notices &m_notices;
    PortLister m_ports;
    bool m_enabled = false;
    QString m_device;
    // The device whose adapter (if any) was looked up in the port list.
    QString m_identifiedDevice;
    SerialPortEntry m_adapter;
    QTimer m_timer;
    Task<void> m_reopening;
    // Where the port list last saw the adapter (empty: nowhere), and when
    // it was last asked.
    QString m_adapterListedAt;
    QDateTime m_lastListing;
    // After a device folder changed, the list is asked at every look until
    // then: a device node comes a moment before the list has it.
    QDateTime m_listEveryLookUntil;
    QList<QDateTime> m_folderTimes;
    // A device that is there and would not open waits this long for its
    // next try.
    int m_failedOpens = 0;
    QDateTime m_nextTry;
};
