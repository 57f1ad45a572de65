// The step runner; see SetupSteps.h.
#include "system/SetupSteps.h"

#include "system/DiagnosticLog.h"

// The stop is asked before each step, so a stop never cuts a step short; `failedStep` then holds
// the index of the first step that did not run.
CStepRunResult RunSetupSteps(const std::vector<CSetupStep>& steps, const std::function<bool()>& stopRequested,
                             const StepObserver& beforeStep) noexcept {
    CStepRunResult result;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const CSetupStep& step = steps[i];
        if (stopRequested && stopRequested()) {
            LogDiagnostic(L"stopped on request before: " + step.name + L"\n");
            result.stopped = true;
            result.failedStep = i;
            return result;
        }
        bool done = false;
        // A throw from `beforeStep` or from the step counts as the step failing, and so does an
        // empty `run`.
        try {
            if (beforeStep) beforeStep(step.name);
            done = step.run && step.run();
        } catch (...) {
            done = false;
        }
        if (done) {
            LogDiagnostic(L"step done: " + step.name + L"\n");
            continue;
        }
        // A failed best-effort step leaves `failedStep` untouched.
        if (step.policy == StepPolicy::BestEffort) {
            LogDiagnostic(L"step failed, going on: " + step.name + L"\n");
            continue;
        }
        LogDiagnostic(L"step failed: " + step.name + L"\n");
        result.failedStep = i;
        return result;
    }
    result.completed = true;
    // When every step ran, `failedStep` is one past the last step; an empty list completes at once
    // with 0.
    result.failedStep = steps.size();
    return result;
}
