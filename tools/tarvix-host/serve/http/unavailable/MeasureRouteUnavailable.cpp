// The measure route of a tarvix-host built without Little CMS: it says what is missing.
#include "MeasureRoute.h"

namespace {

constexpr int kNotImplemented = 501;

} // namespace

Reply measureReply(const SimCamera&, const HttpRequest&)
{
    return Reply{kNotImplemented, "text/plain; charset=utf-8",
                 "not measured: this tarvix-host was built without Little CMS (install liblcms2-dev: "
                 "scripts/install-deps.sh base)\n",
                 ""};
}

Reply measureRoute(ServedCamera& camera, const HttpRequest& request) { return measureReply(camera.camera, request); }

uint64_t routeMeasures() { return 0; }
