// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>
#include <QObject>
#include <QWidget>
#include <QtTest>

// Finds a control by the objectName it carries, as the operators'
// documentation names it. A missing control ends the test program at once
// with a message naming it (qFatal), rather than a null pointer crashing it
// later somewhere less clear.
template <typename T> T *control(const QObject &root, const char *name)
{
    T *found = root.findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qFatal("no %s named %s", T::staticMetaObject.className(), name);
    return found;
}

// The program's top-level windows of one kind, shown or not.
template <typename W> QList<W *> topLevels()
{
    QList<W *> found;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *one = dynamic_cast<W *>(w))
            found << one;
    return found;
}

// The one of them on the screen (the last shown where there are several), or
// null while none is.
template <typename W> W *topLevel()
{
    W *shown = nullptr;
    for (W *w : topLevels<W>())
        if (w->isVisible())
            shown = w;
    return shown;
}
