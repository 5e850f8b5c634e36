// What an operation tells its caller: whether it did its job.
//
// Library code returns an Outcome and never decides the exit status
// itself; each program's main turns the outcomes of its run into it.
#pragma once

enum class [[nodiscard]] Outcome{
    kDone,    // the operation did its job
    kFailed,  // it did not; a message (mostly on standard error) said why
};

// Folds the outcome of one more step into a run's outcome: the run is
// done only when every step was.
inline Outcome& operator&=(Outcome& outcome, Outcome step) {
  if (step == Outcome::kFailed) outcome = Outcome::kFailed;
  return outcome;
}
