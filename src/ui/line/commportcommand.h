// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/task.h"

class OperatorDialogs;
class SerialLink;

// The "Comm Port" menu command: the Comm Port box asks for a port number or
// a device name, the link closes the port meanwhile and tries the one
// entered, and a refusal is the command's own box. The line is held from
// before the box opens until the port has been tried.
Task<void> CommPortCommand(SerialLink &link, OperatorDialogs &dialogs);
