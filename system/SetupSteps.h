// A setup as an ordered list of named steps. Each step says what it does and
// how its failure counts; what a step changes it announces in the setup
// journal before changing it, so that its undo is data that survives a crash
// (SetupJournal.h) rather than code that dies with the process. The install
// rolls the journal back when a required step fails or a stop is asked for;
// the removal, which only goes forward, runs best-effort steps in an order
// that a second removal can finish.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// Values never change; add new ones at the end.
enum class StepPolicy {
    Required = 0,    // its failure ends the run (the install then rolls back)
    BestEffort = 1,  // its failure is logged and the run goes on
};

struct CSetupStep {
    std::wstring name;  // for the log: "place the product files"
    StepPolicy policy = StepPolicy::Required;
    std::function<bool()> run;  // true when done; never throws out of the runner
};

struct CStepRunResult {
    bool completed = false;  // every step ran; no required step failed
    bool stopped = false;    // a stop was asked for before step `stoppedAt`
    std::size_t failedStep = 0;  // the required step that failed, or where the run stopped
};

// Called with each step's name just before it runs: tests end the process
// there to play a crash. Null in the programs.
using StepObserver = std::function<void(const std::wstring& stepName)>;

// Runs `steps` in order and logs each by name. Before each step it asks
// `stopRequested` (may be empty); a stop ends the run before that step.
// Any thread.
CStepRunResult RunSetupSteps(const std::vector<CSetupStep>& steps,
                             const std::function<bool()>& stopRequested = nullptr,
                             const StepObserver& beforeStep = nullptr) noexcept;
