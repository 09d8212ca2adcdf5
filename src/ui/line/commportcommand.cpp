// SPDX-License-Identifier: GPL-3.0-or-later
#include "commportcommand.h"

#include "core/apptexts.h"
#include "core/operatordialogs.h"
#include "link/seriallink.h"

Task<void> CommPortCommand(SerialLink &link, OperatorDialogs &dialogs)
{
    // The command holds the line as an exchange does: the port is closed while
    // the operator types, and a polling cycle starting inside the box would
    // meet it closed and report failures that never happened. An exchange in
    // progress ends first; the port is never closed under it.
    LineLease lease = co_await link.acquire();
    link.closeForPortChoice(lease);
    const std::optional<QString> entered =
        dialogs.inputCommPort(AppTexts::CommPortPrompt, AppTexts::CommPortTitle);
    if (!entered)
        co_return;
    const std::optional<OpenResult> result = link.openEnteredPort(lease, *entered);
    // The operator asked and waits for the answer: a refusal is the box of
    // the command itself, whatever presents the model's notices.
    if (result && !result->ok())
        dialogs.message(link.openFailureText(*result), AppTexts::AppTitle);
}
