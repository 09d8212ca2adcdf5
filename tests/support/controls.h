// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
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
