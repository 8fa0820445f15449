// The serve command of a tarvix-host built without cpp-httplib: refused like bad input.
#include "ServeCommand.h"

Action parseServe(const Args& args)
{
    args.fail("this tarvix-host was built without its web server (install cpp-httplib: scripts/install-deps.sh web)");
}
