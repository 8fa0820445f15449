// Which settings only take effect under a value of another one (their master): one table for
// the command line's list and the settings page.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ISensorController.h"

struct SettingDependency {
    u32 master;
    // The master's values under which the dependents are used.
    std::vector<int32_t> enabling;
    std::vector<u32> dependents;
    // Why a dependent is unused otherwise: "used when Exposure mode is Manual".
    const char* reason;
};

const std::vector<SettingDependency>& settingDependencies();

// A key's current value; none where the key has no value (not on this channel).
using ValueOf = std::function<std::optional<int32_t>(u32)>;

// Why key is unused with the values valueOf gives, from the first rule it fails; none when it is
// used. A rule whose master has no value does not apply.
std::optional<std::string> inactiveReason(u32 key, const ValueOf& valueOf);
