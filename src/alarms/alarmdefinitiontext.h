// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "alarmdefinitions.h"

#include <QString>

// A definition as the alarm files and the journal write it.
QString definitionText(const LimitDefinition &definition);
QString definitionText(const SystemDefinition &definition);
