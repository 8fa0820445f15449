// The serve command's row, the same whether or not this program was built with its server.
#include "ServeCommand.h"

namespace {

const std::vector<CommandRow> kCommands = {
    {"serve",
     "[--port N] [--address A] [--allow-host NAME]... [--onvif-user NAME:PASSWORD] [--discovery-port N] "
     "[--no-discovery] [--rtsp-port N]",
     "",
     "serves the settings page and ONVIF on 127.0.0.1:8080 or as given (port 0: any free), with WS-Discovery on UDP "
     "3702 and the live stream on RTSP 8554 of the address, until Ctrl-C",
     parseServe},
};

} // namespace

const std::vector<CommandRow>& serveCommandRows() { return kCommands; }
