// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QObject;

// SIGTERM, SIGINT and SIGHUP (a shutdown, a closed terminal, the service
// manager) end the event loop in order, as "Exit" does, so everything the
// program owns is closed on the way out instead of being cut off. Elsewhere
// than on Unix it does nothing.
void quitOnTerminationSignals(QObject *context);
