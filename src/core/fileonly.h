// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QFile;

// Opens a file to read, and only a file: a pipe's or a device's open() can
// wait for ever for a writer, and a thread held there holds the program's
// end with it. So the name is opened without waiting and looked at before
// anything is read. False with the reason told ("it is a pipe, not a file").
bool openFileOnly(QFile &file, QString &reason);
