// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "record/RunOutcome.h"

#include <QCoreApplication>

namespace {

// Pairs each outcome with the word written to the history file and with the untranslated key of
// its label.
struct OutcomeText
{
    RunOutcome outcome;
    const char *stored;
    const char *label;
};

// The stored word is the file's and never translated; the label is shown in the
// user's language.
constexpr OutcomeText kOutcomeTexts[] = {
    {RunOutcome::Running, "running", QT_TRANSLATE_NOOP("RunOutcome", "Running")},
    {RunOutcome::Complete, "complete", QT_TRANSLATE_NOOP("RunOutcome", "Complete")},
    {RunOutcome::Stopped, "stopped", QT_TRANSLATE_NOOP("RunOutcome", "Stopped")},
    {RunOutcome::Reset, "reset", QT_TRANSLATE_NOOP("RunOutcome", "Reset")},
    {RunOutcome::Replaced, "replaced", QT_TRANSLATE_NOOP("RunOutcome", "Replaced")},
    {RunOutcome::Interrupted, "interrupted", QT_TRANSLATE_NOOP("RunOutcome", "Interrupted")},
};

// Finds the outcome's row by a linear scan; a value missing from the table falls back to the first
// row, so it reads as "running".
const OutcomeText &textsOf(RunOutcome outcome)
{
    for (const OutcomeText &texts : kOutcomeTexts) {
        if (texts.outcome == outcome)
            return texts;
    }
    return kOutcomeTexts[0];
}

} // namespace

namespace RunOutcomes {

QString storedText(RunOutcome outcome)
{
    return QLatin1String(textsOf(outcome).stored);
}

// Compares exactly and case-sensitively. On false, `*outcome` is left as the caller set it.
bool fromStoredText(const QString &text, RunOutcome *outcome)
{
    for (const OutcomeText &texts : kOutcomeTexts) {
        if (text == QLatin1String(texts.stored)) {
            *outcome = texts.outcome;
            return true;
        }
    }
    return false;
}

QString label(RunOutcome outcome)
{
    // The context "RunOutcome" must match the one in `QT_TRANSLATE_NOOP`, or the marked labels are
    // not found in the translations.
    return QCoreApplication::translate("RunOutcome", textsOf(outcome).label);
}

} // namespace RunOutcomes
