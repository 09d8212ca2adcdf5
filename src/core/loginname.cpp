// SPDX-License-Identifier: GPL-3.0-or-later
#include "loginname.h"

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

QString loginName()
{
#ifdef Q_OS_UNIX
    // An account without a name in the password database (a container's
    // bare uid) gives an empty one: the environment's is better than none.
    if (const passwd *pw = ::getpwuid(::geteuid()); pw && pw->pw_name && *pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
#endif
    for (const char *name : {"USER", "LOGNAME", "USERNAME"}) {
        const QString v = qEnvironmentVariable(name);
        if (!v.isEmpty())
            return v;
    }
    return {};
}
