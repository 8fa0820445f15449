// A call another tarvix-host attached to this running camera: its options and commands read and
// checked as in a run of its own, and run on this run's controllers.
#pragma once

#include <string>

#include "AttachProtocol.h"
#include "HostRun.h"

// Runs call on run (started, its context given), output diverted into the call's connection;
// the exit status the call would have had on its own. owner names this process in refusals.
int answerCall(HostRun& run, Context& context, const attach::Call& call, DivertedOutput& diverted,
               const std::string& owner);
