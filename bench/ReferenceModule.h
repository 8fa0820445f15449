// The reference module configuration that the benchmarks start their controllers with: the one
// of the test support's running controller.
#pragma once

#include "ModuleConfigure.h"

ModuleConfigure referenceConfigure();
