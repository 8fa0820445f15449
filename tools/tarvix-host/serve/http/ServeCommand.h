// The serve command of the command table: the settings page over HTTP for the run's channel.
#pragma once

#include <vector>

#include "Args.h"
#include "Commands.h"

// serve [--port N] [--address A] [--onvif-user NAME:PASSWORD] [--rtsp-port N]: checks the options; the action
// saves the ONVIF user, then serves until SIGINT or SIGTERM.
Action parseServe(const Args& args);

const std::vector<CommandRow>& serveCommandRows();
