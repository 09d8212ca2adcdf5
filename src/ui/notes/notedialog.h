// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "notes/note.h"

#include <QDialog>
#include <QList>

class QComboBox;
class QDateTimeEdit;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QRadioButton;

// Station > Note...: what the operator did, of which kind, when (now, or a
// time typed), and, to put a mistake right, which earlier note it corrects.
// Everything by keyboard: the text has the focus, Tab goes on, Enter takes
// it. OK stays off until there is a text.
class NoteDialog : public QDialog
{
    Q_OBJECT
public:
    // A note it may correct: its id and how the list names it.
    struct Correctable
    {
        QString id;
        QString label;
    };
    NoteDialog(const QString &who, const QDateTime &now, const QList<Correctable> &correctable,
               QWidget *parent = nullptr);

    QString text() const;
    NoteKind kind() const;
    // Now (as given) unless a time was typed.
    QDateTime at() const;
    bool atNow() const;
    // The id of the note it corrects; empty for a new note.
    QString corrects() const;

private:
    void updateOk();

    QDateTime m_now;
    QLineEdit *m_text;
    QComboBox *m_kind;
    QRadioButton *m_now_;
    QRadioButton *m_typed;
    QDateTimeEdit *m_at;
    QComboBox *m_corrects;
    QLabel *m_who;
    QDialogButtonBox *m_buttons;
};
