// SPDX-License-Identifier: GPL-3.0-or-later
#include "linestate.h"

#include "core/enumnames.h"

namespace {
constexpr auto Names = enumNames<LineState>({{LineState::Closed, "closed"},
                                             {LineState::Opening, "opening"},
                                             {LineState::Open, "open"},
                                             {LineState::SwitchingSpeed, "switching"},
                                             {LineState::Lost, "lost"}});
constexpr auto Texts = enumNames<LineState>({{LineState::Closed, "closed"},
                                             {LineState::Opening, "opening"},
                                             {LineState::Open, "open"},
                                             {LineState::SwitchingSpeed, "switching speed"},
                                             {LineState::Lost, "lost: the device went away"}});
} // namespace

QString lineStateName(LineState state)
{
    return Names.nameOf(state);
}

QString lineStateText(LineState state)
{
    return Texts.nameOf(state);
}
