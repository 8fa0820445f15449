// The reference module configuration of the benchmarks.
#include "ReferenceModule.h"

#include "RunningController.h"

namespace {

constexpr int kModuleId = 1;
constexpr char kModuleParameters[] = "(sensor=IMX327)(lanes=4)(fps=30)";

} // namespace

// Builds a new object on each call, so what one benchmark changes in its own does not reach
// another's.
ModuleConfigure referenceConfigure()
{
    ModuleConfigure configure;
    configure.setModuleId(kModuleId);
    configure.setParameters(kModuleParameters);
    configure.setDetail(kReferenceDetail);
    return configure;
}
