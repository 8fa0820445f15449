// The man page tarvix-host(1), in roff, from the usage data and the command table that --help
// prints; the build writes it with the hidden option --man.
#pragma once

#include <string>

std::string manPage(const std::string& version);
