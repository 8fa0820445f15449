// The measure command of a tarvix-host built without Little CMS: refused like bad input.
#include "MeasureCommand.h"

Action parseMeasure(const Args& args)
{
    args.fail("this tarvix-host was built without Little CMS (install liblcms2-dev: scripts/install-deps.sh base, or arm for the cross-build)");
}
