// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The texts the program compares or uses in more than one place (captions,
// message-box texts, the words a status panel shows), and the line
// constants. A text used once, where it is shown, stays there. Operators know
// these texts word for word (some with their odd spacing), so they stay
// exactly as they are.

#include <QString>
#include <QStringList>

namespace AppTexts {

#ifndef QEV_VERSION
#error "QEV_VERSION comes from the build's project version"
#endif

// The program's version as the operator reads it ("1.1").
inline const QString Version = QStringLiteral(QEV_VERSION);
inline const QString MainCaption = QStringLiteral("Kolmira QEV GUI  Ver. ") + Version;

// The caption of every box that is given no title of its own.
inline const QString AppTitle = QStringLiteral("Kolmira qev ");

// Serial link
inline const QString PortNotOpen = QStringLiteral("Port Not open");
inline const QString PortFailureTitle = QStringLiteral("Port Failure");
inline const QString InvalidPort = QStringLiteral("Invalid ComPort #, please select another one.");
inline const QString PortInUse = QStringLiteral("Port is already open, please select another one.");
inline QString portOpenFailed(const QString &device, const QString &reason)
{
    return QStringLiteral("Port could not be opened: %1: %2").arg(device, reason);
}
inline const QString CommPortPrompt = QStringLiteral("Enter Commport Number");
inline const QString CommPortTitle = QStringLiteral("Commport Setup");
// Below the entry: the serial ports the system reports.
inline const QString CommPortFound = QStringLiteral("Serial ports found (pick one to fill in):");
inline const QString CommPortNoneFound = QStringLiteral("No serial ports found.");
inline const QStringList CommPortListColumns = {QStringLiteral("Port #"), QStringLiteral("Device"),
                                                QStringLiteral("Description"),
                                                QStringLiteral("Manufacturer")};

// Polling
inline const QString FlowFail = QStringLiteral("NO VALID RETURN FROM FLOW MODULE");
inline const QString PhFail = QStringLiteral("NO VALID RETURN FROM pH MODULE");
inline QString thermistorFail(int n)
{
    return QStringLiteral("No valid return from thermistor %1").arg(n);
}

// Logging
inline const QString LoggerCaption = QStringLiteral("Logger");
inline const QString LoggingOn = QStringLiteral("Logging");
inline const QString LoggingOff = QStringLiteral("Not Logging");
// The status bar's first panel under "qev --demo", until logging writes there.
inline const QString DemoNote =
    QStringLiteral("Demo: simulated instruments, all switched on; the calibration window takes "
                   "the line: switch the channels off first");
inline const QString NoLogInterval =
    QStringLiteral("Please enter a time interval for the log file");
inline const QString LogFileDialogTitle = QStringLiteral("Open");
inline const QString LogFileFilter = QStringLiteral("All Files (*.*) |*.*");
inline QString logOpenFailed(const QString &file, const QString &reason)
{
    return QStringLiteral("Could not open log file %1: %2").arg(file, reason);
}
inline QString logWriteFailed(const QString &file, const QString &reason)
{
    return QStringLiteral("Log file write failed: %1: %2").arg(file, reason);
}
// Why rows can no longer reach the log file.
inline const QString LogFileDeleted = QStringLiteral("the file was deleted");
inline const QString LogFileReplaced = QStringLiteral("another file is now at its name");
// The open-file dialog's question when the operator names a missing file.
inline QString createFilePrompt(const QString &file)
{
    return QStringLiteral("%1\nThis file does not exist.\nCreate the file?").arg(file);
}

// The trend graph
inline const QString SavePlotTitle = QStringLiteral("Save Plot");
inline const QString PngFilter = QStringLiteral("PNG image (*.png)");
inline const QString PdfFilter = QStringLiteral("PDF document (*.pdf)");
inline const QString CsvFilter = QStringLiteral("CSV table (*.csv)");
inline QString replaceFilePrompt(const QString &file)
{
    return QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(file);
}
inline const QString PlotOverLogFile = QStringLiteral("it is the log file being written");
inline QString plotSaveFailed(const QString &file, const QString &reason)
{
    return QStringLiteral("Could not save the plot to %1: %2").arg(file, reason);
}

// Reviewing a log file
inline const QString OpenLogTitle = QStringLiteral("Open Log");
inline QString reviewCaption(const QString &file)
{
    return QStringLiteral("Review - %1").arg(file);
}
// Why a name given for review is not read: what is there instead of a file.
inline const QString ReviewPipe = QStringLiteral("it is a pipe, not a file");
inline const QString ReviewFolder = QStringLiteral("it is a folder, not a file");
inline const QString ReviewDevice = QStringLiteral("it is a device, not a file");
inline const QString ReviewNotAFile = QStringLiteral("it is not a file");
inline QString reviewNoRows(const QString &file)
{
    return QStringLiteral("%1 holds no rows of a QEV log.").arg(file);
}
// The counts come formatted in the operator's locale ("1,204").
inline QString reviewDamage(const QString &count, bool one, const QString &firstLine)
{
    return one ? QStringLiteral("1 line could not be read, line %1").arg(firstLine)
               : QStringLiteral("%1 lines could not be read; first at line %2")
                     .arg(count, firstLine);
}
inline QString reviewUndated(int runs)
{
    return QStringLiteral("%1 logging run(s) had no date and follow the one before").arg(runs);
}
inline QString reviewRows(const QString &rows, int runs)
{
    return QStringLiteral("%1 rows in %2 logging run(s)").arg(rows).arg(runs);
}
inline const QString ReviewReading = QStringLiteral("Reading...");
// An alarm journal beside the log.
inline const QString OpenJournalTitle = QStringLiteral("Open Alarm Journal");
inline const QString JournalFileFilter = QStringLiteral("Alarm Journals (*.csv) |*.csv");
inline QString reviewJournal(const QString &files, const QString &intervals, const QString &damaged)
{
    QString text = QStringLiteral("Alarms from %1: %2 interval(s)").arg(files, intervals);
    if (!damaged.isEmpty())
        text += QStringLiteral("; %1 damaged line(s) skipped").arg(damaged);
    return text;
}
inline const QString ReviewNoAlarms = QStringLiteral("none");
inline const QString ReviewAlarmsAt = QStringLiteral("Alarms: ");
inline const QString ReviewRaisedBefore = QStringLiteral("raised before the journal");
inline const QString ReviewNoReturn = QStringLiteral("return not recorded");

// Calibration
inline const QString PhCalFail = QStringLiteral("NO VALID RETURN FROM pH CAL MODULE");
inline const QString CalibrationCaption = QStringLiteral("pH Calibration");
// The read switch's tooltip while it waits for the line, or gives it back.
inline const QString CalReadsWaiting = QStringLiteral("Waiting for the line");
inline const QString CalReadsEnding = QStringLiteral("Giving the line back");
inline QString calibrationSaveFailed(const QString &reason)
{
    return QStringLiteral("Could not save the calibration: %1").arg(reason);
}
inline QString publishingSaveFailed(const QString &reason)
{
    return QStringLiteral("Could not save the publishing settings: %1").arg(reason);
}
// The alarm journal stopped taking rows; told once until it takes them again.
inline QString alarmJournalFailed(const QString &folder, const QString &reason)
{
    return QStringLiteral("Alarm transitions cannot be written to %1: %2. They are kept until "
                          "it works again.")
        .arg(folder, reason);
}
inline QString alarmsSaveFailed(const QString &reason)
{
    return QStringLiteral("Could not save the alarm definitions: %1").arg(reason);
}
inline QString settingsNotWritable(const QString &where)
{
    return QStringLiteral("%1 cannot be written").arg(where);
}
inline QString settingsMalformed(const QString &where)
{
    return QStringLiteral("%1 is not a settings file").arg(where);
}

// Publishing to an MQTT broker. The password never appears in any of these.
inline const QString PublishingCaption = QStringLiteral("Publishing");
inline QString publishLoginRefused(const QString &broker, const QString &user,
                                   const QString &reason)
{
    return QStringLiteral("The MQTT broker %1 refused the login%2: %3. Polling goes on; the "
                          "readings wait on disk and publishing tries again.")
        .arg(broker, user.isEmpty() ? QString() : QStringLiteral(" as \"%1\"").arg(user), reason);
}
inline QString publishUnknownHost(const QString &broker, const QString &reason)
{
    return QStringLiteral("The MQTT broker %1 cannot be found: %2. Polling goes on; the readings "
                          "wait on disk and publishing tries again.")
        .arg(broker, reason);
}
inline QString publishTlsFailed(const QString &broker, const QString &reason)
{
    return QStringLiteral("No secure connection to the MQTT broker %1: %2. Polling goes on; the "
                          "readings wait on disk and publishing tries again.")
        .arg(broker, reason);
}
inline QString publishQueueFailed(const QString &folder, const QString &reason)
{
    return QStringLiteral("The publishing queue %1 cannot be used: %2. Readings taken while the "
                          "broker is away are not kept.")
        .arg(folder, reason);
}
inline QString publishQueueFull(const QString &folder)
{
    return QStringLiteral("The disk of the publishing queue %1 is full. The oldest readings "
                          "waiting for the broker make room for new ones; a reading that finds no "
                          "room is sent only while the broker is connected.")
        .arg(folder);
}
inline QString publishStationInUse(const QString &station, const QString &folder)
{
    return QStringLiteral("Another program publishes as station \"%1\" already: its queue %2 is "
                          "in use. This one does not publish.")
        .arg(station, folder);
}
inline QString publishUnreachable(const QString &broker, const QString &reason)
{
    return QStringLiteral("The MQTT broker %1 cannot be reached: %2. Check the address and the "
                          "port. Polling goes on; the readings wait on disk and publishing tries "
                          "again.")
        .arg(broker, reason);
}

// The watch modes, as the status bar and the plant read them.
inline const QString AttendedMode = QStringLiteral("Attended");
inline const QString UnattendedMode = QStringLiteral("Unattended");
inline QString modeSaveFailed(const QString &why)
{
    return QStringLiteral("Could not save the watch mode: %1").arg(why);
}
inline QString lineLost(const QString &device)
{
    return QStringLiteral("The line to %1 was lost; it is reopened when the device is back.")
        .arg(device);
}

} // namespace AppTexts

namespace LineConstants {

inline const QString NormalSettings = QStringLiteral("19200,n,8,1");
inline const QString CalibrationSettings = QStringLiteral("9600,n,8,1");
// What GetReply answers when no frame came within the reply wait.
inline const QString TimeoutReply = QStringLiteral("TIMEOUT");
// The receive buffer: what one drain can hold at the most. A babbling line
// must not hold the program; whatever is left waits for the next exchange.
inline constexpr int ReceiveBufferSize = 1024;
// The count of waiting bytes is a 16-bit number to the link; it never reports more.
inline constexpr int MaxWaitingCount = 32767;

} // namespace LineConstants
