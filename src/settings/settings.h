// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "measure/conversions.h"

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

// One value the program keeps per user: the group it sits in, its name in
// the store, and what it reads as while the store does not hold it.
struct SettingKey
{
    QString group;
    QString name;
    QVariant fallback;

    QString path() const { return group + u'/' + name; }
};

// Every key the program stores, with its default. The spellings are the ones
// stores on operators' machines already hold: a changed spelling silently
// forgets what they saved. A new setting is one more key here (in its group,
// with its default) and a reader that asks Settings for it.
namespace SettingKeys {

// The probe's calibration, as texts in the operator's locale (a store written
// with a decimal comma reads back as numbers only under one). The number
// defaults are the start-up calibration itself.
inline const QString CoefficientsGroup = QStringLiteral("Coefficients");
inline const SettingKey PhOffset{CoefficientsGroup, QStringLiteral("offset"), StartupPhOffset};
inline const SettingKey PhSlope{CoefficientsGroup, QStringLiteral("slope"), StartupPhSlope};
inline const SettingKey SerialNumber{CoefficientsGroup, QStringLiteral("serial number"),
                                     QStringLiteral("180312")};
inline const SettingKey CalDate{CoefficientsGroup, QStringLiteral("date"),
                                QStringLiteral("01/01/01")};

// What the Publishing dialog keeps. Never a password: only where to read it.
inline const QString PublishingGroup = QStringLiteral("Publishing");
inline const SettingKey Broker{PublishingGroup, QStringLiteral("broker"), QString()};
inline const SettingKey Station{PublishingGroup, QStringLiteral("station"), QString()};
inline const SettingKey BrokerUser{PublishingGroup, QStringLiteral("user"), QString()};
inline const SettingKey CaFile{PublishingGroup, QStringLiteral("ca file"), QString()};
inline const SettingKey PasswordFile{PublishingGroup, QStringLiteral("password file"), QString()};
inline const SettingKey HaDiscovery{PublishingGroup, QStringLiteral("home assistant discovery"),
                                    false};
// Alarm commands from a fleet window over the broker are taken when true.
inline const SettingKey AcceptCommands{PublishingGroup, QStringLiteral("accept commands"), false};

// What makes a calibration acceptable, and how long it holds. Offsets are
// the electrode's own millivolts in a pH 7 buffer (the module shows them
// amplified by the built-in slope); slopes are percent of the ideal one.
inline const QString CalibrationLimitsGroup = QStringLiteral("Calibration limits");
inline const SettingKey OffsetWarnMv{CalibrationLimitsGroup, QStringLiteral("offset warn mV"),
                                     30.0};
inline const SettingKey OffsetFailMv{CalibrationLimitsGroup, QStringLiteral("offset fail mV"),
                                     60.0};
inline const SettingKey SlopeLowPercent{CalibrationLimitsGroup, QStringLiteral("slope low %"),
                                        90.0};
inline const SettingKey SlopeHighPercent{CalibrationLimitsGroup, QStringLiteral("slope high %"),
                                         105.0};
inline const SettingKey SlopeWarnLowPercent{CalibrationLimitsGroup,
                                            QStringLiteral("slope warn low %"), 85.0};
// The change from the previous calibration of the same electrode that the
// history window warns of.
inline const SettingKey DeltaSlopePercent{CalibrationLimitsGroup, QStringLiteral("delta slope %"),
                                          3.0};
inline const SettingKey DeltaOffsetMv{CalibrationLimitsGroup, QStringLiteral("delta offset mV"),
                                      15.0};
// How long a calibration holds, in hours, per electrode: the key is the
// electrode's serial number (calibrationInterval()).
inline const QString CalibrationIntervalGroup = QStringLiteral("Calibration interval");
inline const SettingKey DefaultCalibrationIntervalH{CalibrationLimitsGroup,
                                                    QStringLiteral("interval hours"), 168};
// The key of one electrode's interval: its serial number, percent-encoded so
// that any text (a slash, an empty one) is one key of its own.
inline SettingKey calibrationInterval(const QString &serialNumber)
{
    return SettingKey{CalibrationIntervalGroup,
                      QStringLiteral("sn ") +
                          QString::fromLatin1(serialNumber.toUtf8().toPercentEncoding()),
                      DefaultCalibrationIntervalH.fallback};
}

// The file holding the station's key for the calibration history's HMACs
// (readable only by the station's account); none: records without one.
// Only the file is named here, never the key.
inline const QString CalibrationHistoryGroup = QStringLiteral("Calibration history");
inline const SettingKey HistoryKeyFile{CalibrationHistoryGroup, QStringLiteral("key file"),
                                       QString()};

// How the station is watched: unattended when true (the Station menu).
inline const QString WatchGroup = QStringLiteral("Watch");
inline const SettingKey Unattended{WatchGroup, QStringLiteral("unattended"), false};

// Alarms: a group per alarm, named by its tag ("alarm.ph_h", "alarm.comm"),
// with the keys below; a file given to --alarms holds the same groups. What
// an operator set aside (shelved, out of service) is kept in its own group.
inline const QString AlarmGroupPrefix = QStringLiteral("alarm.");
inline const QString AlarmLimitKey = QStringLiteral("limit");
inline const QString AlarmDeadbandKey = QStringLiteral("deadband");
inline const QString AlarmOnDelayKey = QStringLiteral("on-delay");
inline const QString AlarmOffDelayKey = QStringLiteral("off-delay");
inline const QString AlarmPriorityKey = QStringLiteral("priority");
inline const QString AlarmLatchingKey = QStringLiteral("latching");
inline const QString AlarmEnabledKey = QStringLiteral("enabled");
inline const QString HeldAlarmsGroup = QStringLiteral("Alarms set aside");
// Chattering: an alarm raised more than this many times within the minutes
// is held raised until quiet for the quiet minutes.
inline const QString AlarmChatterGroup = QStringLiteral("Alarm chattering");
inline const SettingKey ChatterRaises{AlarmChatterGroup, QStringLiteral("raises"), 3};
inline const SettingKey ChatterMinutes{AlarmChatterGroup, QStringLiteral("minutes"), 1};
inline const SettingKey ChatterQuietMinutes{AlarmChatterGroup, QStringLiteral("quiet minutes"), 5};
// A frozen sensor: the minutes a watched quantity's value may stay put before
// its alarm, a key per quantity by its topic key ("ph_mv minutes").
inline const QString FrozenSensorGroup = QStringLiteral("Frozen sensor");
inline SettingKey frozenMinutes(const char *quantityKey)
{
    return SettingKey{FrozenSensorGroup,
                      QString::fromLatin1(quantityKey) + QStringLiteral(" minutes"), 30};
}

// The horn: while an alarm of the priority (or a higher one) waits to be
// acknowledged, a sound every so many seconds; off unless switched on.
inline const QString HornGroup = QStringLiteral("Horn");
inline const SettingKey HornOn{HornGroup, QStringLiteral("on"), false};
inline const SettingKey HornPriority{HornGroup, QStringLiteral("priority"), QStringLiteral("high")};
inline const SettingKey HornRepeatSeconds{HornGroup, QStringLiteral("repeat s"), 5};

// The report made each day (or week) at a time of day ("HH:mm"; empty: none),
// over the log files of a folder (empty: the folder of the log in use).
inline const QString ReportGroup = QStringLiteral("Report");
inline const SettingKey ReportTime{ReportGroup, QStringLiteral("time"), QString()};
inline const SettingKey ReportPeriod{ReportGroup, QStringLiteral("period"), QStringLiteral("day")};
inline const SettingKey ReportLogFolder{ReportGroup, QStringLiteral("log folder"), QString()};
// The local day the last scheduled report was made for, so that a restart or
// a clock set back makes none twice.
inline const SettingKey ReportLastMade{ReportGroup, QStringLiteral("last made"), QString()};

// Who is told what, and how: the mail server and the push form, the
// escalation time, the heartbeat; a group per recipient, named by the
// recipient ("recipient.night shift"), with the keys below. Never a password
// or a token: only the file to read it from (else QEV_SMTP_PASSWORD and
// QEV_PUSH_TOKEN). A file given to --notify holds the same groups and keys.
inline const QString NotifyGroup = QStringLiteral("Notifications");
inline const SettingKey SmtpServer{NotifyGroup, QStringLiteral("smtp server"), QString()};
inline const SettingKey SmtpUser{NotifyGroup, QStringLiteral("smtp user"), QString()};
inline const SettingKey SmtpPasswordFile{NotifyGroup, QStringLiteral("smtp password file"),
                                         QString()};
inline const SettingKey SmtpAuth{NotifyGroup, QStringLiteral("smtp auth"), QStringLiteral("plain")};
inline const SettingKey MailFrom{NotifyGroup, QStringLiteral("from"), QString()};
inline const SettingKey NotifyCaFile{NotifyGroup, QStringLiteral("ca file"), QString()};
inline const SettingKey PushForm{NotifyGroup, QStringLiteral("push form"), QStringLiteral("json")};
inline const SettingKey PushTokenFile{NotifyGroup, QStringLiteral("push token file"), QString()};
inline const SettingKey EscalationMinutes{NotifyGroup, QStringLiteral("escalation minutes"), 15};
inline const SettingKey HeartbeatUrl{NotifyGroup, QStringLiteral("heartbeat url"), QString()};
inline const SettingKey HeartbeatMethod{NotifyGroup, QStringLiteral("heartbeat method"),
                                        QStringLiteral("GET")};
inline const SettingKey HeartbeatMinutes{NotifyGroup, QStringLiteral("heartbeat minutes"), 5};
inline const QString RecipientGroupPrefix = QStringLiteral("recipient.");
inline const QString RecipientEmailKey = QStringLiteral("email");
inline const QString RecipientPushKey = QStringLiteral("push url");
inline const QString RecipientPrioritiesKey = QStringLiteral("priorities");
inline const QString RecipientReturnsKey = QStringLiteral("returns");
inline const QString RecipientAcknowledgementsKey = QStringLiteral("acknowledgements");
inline const QString RecipientReportsKey = QStringLiteral("reports");
inline const QString RecipientLevelKey = QStringLiteral("escalation level");

} // namespace SettingKeys

// A number as a store keeps it: in the operator's locale, as it is written,
// or, where that does not read, with a period, as a store written under
// another language (C, English) has it. A stored calibration survives a
// change of the system's language.
std::optional<double> storedNumber(const QString &text);

// The per-user settings store: an INI file under ~/.config on Linux, the
// registry on Windows. Open one where it is used and let it go: each opening
// reads what was last saved, and tests can point the store at another folder
// between uses.
class Settings
{
public:
    static inline const QString Organization = QStringLiteral("Kolmira Science");
    static inline const QString Application = QStringLiteral("Kolmira Science QEV Driver");

    // The operator's own store.
    Settings();
    // A store in the INI file at path (tools and tests).
    explicit Settings(const QString &iniPath);
    Settings(const Settings &) = delete;
    Settings &operator=(const Settings &) = delete;

    // What the store holds for the key; nothing when it holds nothing.
    std::optional<QVariant> stored(const SettingKey &key) const;
    // What the store holds for the key, else the key's default.
    QVariant value(const SettingKey &key) const;
    void setValue(const SettingKey &key, const QVariant &value);
    // The groups the store holds, the keys in one, and a group taken away
    // whole (for settings kept a group per item).
    QStringList groups() const;
    QStringList keysIn(const QString &group) const;
    void removeGroup(const QString &group);

    // Writes what was set through to the store. Why not, in words for the
    // operator, when it did not get there.
    [[nodiscard]] std::optional<QString> save();

    QString fileName() const;

    // The biggest file the operator's store is read from; one larger is no
    // settings file but something else written over it.
    static constexpr qint64 MaxStoreBytes = 1024 * 1024;
    // What was said when the operator's store was found not to be one
    // (binary, or too big) and set aside under a time-stamped name, the
    // defaults used instead; given once, nothing afterwards.
    static std::optional<QString> takeSetAside();

private:
    static QSettings::Format setAsideIfNotSettings();

    QSettings m_store;
};
