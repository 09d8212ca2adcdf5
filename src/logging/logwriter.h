// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFile>
#include <QString>
#include <QStringEncoder>

// The open log file. Each line reaches the disk before write() returns, so a
// crash, a kill or a power cut loses at most the line being written.
class LogWriter
{
public:
    enum class Mode
    {
        Append,
        Overwrite
    };

    LogWriter();
    ~LogWriter();
    LogWriter(const LogWriter &) = delete;
    LogWriter &operator=(const LogWriter &) = delete;

    // Opens (creating when missing); false with the reason when it cannot.
    bool open(const QString &fileName, Mode mode, QString *reason);
    bool isOpen() const { return m_file.isOpen(); }
    // Writes the text whole in the system's 8-bit encoding, flushes and
    // syncs it; false with the reason when any of that fails.
    bool write(const QString &text, QString *reason);
    void close();

private:
    QFile m_file;
    QStringEncoder m_encoder;
};
