// A tarvix-host whose device root has a running camera: its commands run there, and what comes
// back is printed as the program prints it when it runs alone.
#pragma once

#include <optional>
#include <string>

#include "AttachProtocol.h"
#include "DeviceLock.h"

// How long an owner has to take a call before the client gives up on it.
constexpr int kAnswerTimeoutMs = 2000;

// Connects to the owner's socket; -1 when nothing listens there (yet, or any more). Throws
// std::runtime_error when the process there is another user's.
int connectToOwner(const std::string& socketPath);

// Sends call on the connection (closing it), prints the frames that come back on standard output
// and error; the exit status. An owner that does not take the call within kAnswerTimeoutMs, or
// ends it without a status, is reported, with status kExitFailure.
int runAttached(int connection, const attach::Call& call, const OwnerRecord& owner);
