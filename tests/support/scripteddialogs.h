// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/operatordialogs.h"

#include <QList>
#include <QPair>
#include <QStringList>
#include <functional>

// Records every box that would have been shown and answers from a script.
class ScriptedDialogs : public OperatorDialogs
{
public:
    struct Shown
    {
        QString text;
        QString title;
        bool operator==(const Shown &) const = default;
    };

    void message(const QString &text, const QString &title) override
    {
        messages.append({text, title});
        if (onMessage)
            onMessage(text);
    }
    // Answered from questionAnswers, No once they run out.
    bool question(const QString &text, const QString &title) override
    {
        questions.append({text, title});
        if (onQuestion)
            onQuestion(text);
        return !questionAnswers.isEmpty() && questionAnswers.takeFirst();
    }
    // Answered from the script; the port list is the real box's business.
    std::optional<QString> inputCommPort(const QString &prompt, const QString &title) override
    {
        inputs.append({prompt, title});
        if (onInput)
            onInput(prompt);
        if (inputAnswers.isEmpty())
            return std::nullopt;
        return inputAnswers.takeFirst();
    }
    QString openFileName(const OpenFileRequest &request) override
    {
        fileDialogs.append(request);
        return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
    }

    QString saveFileName(const QString &title, const QStringList &filters) override
    {
        saveDialogs.append({title, filters});
        return saveAnswers.isEmpty() ? QString() : saveAnswers.takeFirst();
    }

    QStringList messageTexts() const
    {
        QStringList out;
        for (const Shown &s : messages)
            out << s.text;
        return out;
    }

    // Everything recorded, one box a line, for a failing test to print.
    QString recorded() const
    {
        QStringList lines;
        for (const Shown &s : messages)
            lines << QStringLiteral("message \"%1\" (%2)").arg(s.text, s.title);
        for (const Shown &s : questions)
            lines << QStringLiteral("question \"%1\" (%2)").arg(s.text, s.title);
        for (const Shown &s : inputs)
            lines << QStringLiteral("input \"%1\" (%2)").arg(s.text, s.title);
        for (const OpenFileRequest &r : fileDialogs)
            lines << QStringLiteral("open file (%1)").arg(r.title);
        for (const auto &d : saveDialogs)
            lines << QStringLiteral("save file (%1)").arg(d.first);
        return lines.isEmpty() ? QStringLiteral("no boxes") : lines.join(u'\n');
    }

    QList<Shown> messages;
    QList<Shown> questions;
    QList<bool> questionAnswers;
    QList<Shown> inputs;
    QList<OpenFileRequest> fileDialogs;
    QList<std::optional<QString>> inputAnswers;
    QStringList fileAnswers;
    QList<QPair<QString, QStringList>> saveDialogs; // title, filters
    QStringList saveAnswers;
    // Runs while the "box" is open, as the operator would take time to answer.
    std::function<void(const QString &)> onMessage;
    std::function<void(const QString &)> onInput;
    std::function<void(const QString &)> onQuestion;
};
