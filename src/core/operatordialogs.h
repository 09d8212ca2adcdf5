// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// What an open-file dialog is asked to show.
struct OpenFileRequest
{
    QString title;
    // One filter: the text shown, a vertical bar, the patterns ("All Files (*.*) |*.*").
    // "*.*" means every file, names without a dot included.
    QString filter;
    QString initialName;
    // Naming a file that does not exist asks whether to create it; Yes
    // creates nothing and returns the name, No goes back to the dialog.
    bool createPrompt = false;
};

// Where a text with a title is said, returning once it has been: as a modal
// box with an OK button only and no icon, which returns when closed, in the
// operator dialogs; as a notice, which a box presents only when someone is
// at the screen, through a NoticeReporter.
class MessageReporter
{
public:
    virtual ~MessageReporter() = default;
    virtual void message(const QString &text, const QString &title) = 0;
};

// Everything the program asks of the operator goes through here, so that the
// measurement path can run without a window and tests can answer from a script.
// Only the window layer and the assembly hold it: below them, the answers to
// the operator's commands are returned and failures are notices.
class OperatorDialogs : public MessageReporter
{
public:
    // A modal box with Yes and No; true for Yes. No is the default, so that
    // Enter pressed in haste does not agree.
    virtual bool question(const QString &text, const QString &title) = 0;
    // The Comm Port box: a text input box with the serial ports found now
    // listed below the entry; picking one fills the entry. nullopt when cancelled.
    virtual std::optional<QString> inputCommPort(const QString &prompt, const QString &title) = 0;
    // A modal open-file dialog; empty when cancelled.
    virtual QString openFileName(const OpenFileRequest &request) = 0;
    // A modal save-file dialog offering the filters ("PNG image (*.png)"),
    // the first one chosen; empty when cancelled. A name typed without one
    // of the chosen filter's suffixes gets that filter's first suffix.
    virtual QString saveFileName(const QString &title, const QStringList &filters) = 0;
};
