// The serve command of a tarvix-host built without libmicrohttpd: refused like bad input.
#include "ServeCommand.h"

Action parseServe(const Args& args)
{
    args.fail("this tarvix-host was built without its web server (install libmicrohttpd-dev: scripts/install-deps.sh web)");
}
