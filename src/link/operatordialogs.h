// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <optional>

// Everything the program asks of the operator goes through here, so that the
// measurement path can run without a window and tests can answer from a script.
class OperatorDialogs
{
public:
    virtual ~OperatorDialogs() = default;

    // A modal box with an OK button only and no icon; returns when closed.
    virtual void message(const QString &text, const QString &title) = 0;
    // A modal text input box with no default text; nullopt when cancelled.
    virtual std::optional<QString> inputText(const QString &prompt, const QString &title) = 0;
    // A modal open-file dialog; empty when cancelled.
    virtual QString openFileName(const QString &title, const QString &filter) = 0;
};
