// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <optional>

// A secret (a password, a token) kept on disk: the first line of a file that
// only its owner may read. The error text names the file and what is wrong
// with it, never what it holds.
std::optional<QString> readSecretFile(const QString &path, QString *error);

// A secret handed over in an environment variable: taken out of the process
// environment the first time it is asked for, so no child (the demo's
// simulator, a mail helper) ever inherits it, and kept in memory for the run.
QString takeSecretVariable(const char *name);
