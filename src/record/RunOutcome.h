// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QString>

// How a run ended, as the run history keeps it. A run is `Running` from its
// first state until one of the others is known.
enum class RunOutcome
{
    Running,
    // The machine reported FINISHED.
    Complete,
    // The machine reported STOPPED.
    Stopped,
    // The machine reported RESET.
    Reset,
    // A new protocol was uploaded to the machine.
    Replaced,
    // The machine was next seen in another run, or not seen for a day.
    Interrupted,
};

namespace RunOutcomes {

// The word the file holds: "running", "complete", ...
QString storedText(RunOutcome outcome);
// The outcome of a stored word; false for a word the program does not know.
bool fromStoredText(const QString &text, RunOutcome *outcome);
// The word the history window shows: "Running", "Complete", ... in the user's language.
QString label(RunOutcome outcome);

} // namespace RunOutcomes
