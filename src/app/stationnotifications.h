// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "notify/notifyconfig.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

struct AlarmStatus;
struct AlarmTransition;
struct StationCore;
class NotifyIndicator;
class NotifyWindow;
class NotifyService;
class QTimer;

// Telling people: the alarms, the line lost and back and the calibration
// falling due, by e-mail and push to the recipients the settings (or a file
// given for the run) name; the report to those who take it; the heartbeat,
// turned into its failure ping while the line has been lost for long; the
// "Notifications" lamp in the status bar. The outbox and the senders run on
// their own thread.
class StationNotifications : public QObject
{
    Q_OBJECT
public:
    // How long the line may be lost before the heartbeat says so.
    static constexpr std::chrono::minutes LineTrouble{10};

    // folder: the outbox and the journal; empty for the operator's own.
    explicit StationNotifications(StationCore &station, const QString &folder = {},
                                  QObject *parent = nullptr);
    ~StationNotifications() override;

    NotifyService &service() { return *m_service; }
    NotifyWindow *window() const;
    // This run's settings instead of the stored ones (--notify FILE).
    void setConfigForRun(const NotifyConfig &config);
    // The stored settings again, after the window saved them; why not when
    // they cannot be used.
    QString reload();
    // Whether the log has stopped by a failure (and waits to be retried):
    // long enough so, the heartbeat says so too.
    void setLogStopped(std::function<bool()> stopped) { m_logStopped = std::move(stopped); }
    // Everything handed on goes to the outbox; the thread ends after it.
    void end();

    void alarmTransition(const AlarmTransition &transition, const AlarmStatus &status);
    void calibrationLapsed(bool lapsed);
    void sendReport(const QString &pdfPath, const QString &subject);
    void sendTest();

private:
    void lineChanged();
    void showWindow();
    void checkTrouble();

    StationCore &m_station;
    std::unique_ptr<NotifyService> m_service;
    NotifyIndicator *m_indicator;
    QPointer<NotifyWindow> m_window;
    QTimer *m_troubleTimer;
    bool m_forRun = false;
    bool m_lineLost = false;
    QDateTime m_lostAtUtc;
    std::chrono::steady_clock::time_point m_lostAt{};
    std::function<bool()> m_logStopped;
    std::optional<std::chrono::steady_clock::time_point> m_logStoppedAt;
    QDateTime m_logStoppedAtUtc;
};
