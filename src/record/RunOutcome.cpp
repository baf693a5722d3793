#include "record/RunOutcome.h"

namespace {

struct OutcomeText
{
    RunOutcome outcome;
    const char *stored;
    const char *label;
};

constexpr OutcomeText kOutcomeTexts[] = {
    {RunOutcome::Running, "running", "Running"},       {RunOutcome::Complete, "complete", "Complete"},
    {RunOutcome::Stopped, "stopped", "Stopped"},       {RunOutcome::Reset, "reset", "Reset"},
    {RunOutcome::Replaced, "replaced", "Replaced"},    {RunOutcome::Interrupted, "interrupted", "Interrupted"},
};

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
    return QLatin1String(textsOf(outcome).label);
}

} // namespace RunOutcomes
