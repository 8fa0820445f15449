// The page greys a setting its master leaves unused from the same table as the command line.
#include "DependencyRoute.h"

#include <nlohmann/json.hpp>

#include "Json.h"
#include "Replies.h"
#include "SettingDependencies.h"

Reply settingDependencyTable(ServedCamera&, const HttpRequest&)
{
    Json rules = Json::array();
    for (const SettingDependency& rule : settingDependencies()) {
        rules.push_back({{"master", rule.master},
                         {"values", rule.enabling},
                         {"dependents", rule.dependents},
                         {"reason", rule.reason}});
    }
    return Reply{kOk, kJsonType, jsonText({{"dependencies", rules}}) + "\n", ""};
}
