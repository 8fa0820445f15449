// The dependency table against the reference settings document, and the reason a setting is unused.
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "SettingDependencies.h"
#include "SettingsDocument.h"

namespace {

const char kStyle[] = TARVIX_DEVICE_TREE "/hd1/moduleConfig/sensorConfig/style/Style.xml";

SettingsDocument referenceDocument()
{
    std::ifstream file(kStyle);
    std::stringstream text;
    text << file.rdbuf();
    return SettingsDocument(text.str());
}

std::string itemLabel(const Setting& setting, int32_t index)
{
    for (const MenuItem& item : setting.items) {
        if (item.index == index)
            return item.label;
    }
    return "";
}

} // namespace

// The table names keys the document has, and each reason names the master's label and, for a
// menu, the labels of the values that enable: a rule that drifts from the document shows here.
TEST(SettingDependencies, EveryRuleNamesTheDocumentsKeysLabelsAndValues)
{
    const SettingsDocument document = referenceDocument();
    ASSERT_FALSE(document.settings().empty()) << kStyle;
    for (const SettingDependency& rule : settingDependencies()) {
        const Setting* master = document.find(rule.master);
        ASSERT_NE(master, nullptr) << "master " << rule.master;
        const std::string reason = rule.reason;
        EXPECT_NE(reason.find("used when " + master->label + " is "), std::string::npos) << reason;
        ASSERT_FALSE(rule.enabling.empty()) << reason;
        for (int32_t value : rule.enabling) {
            ASSERT_TRUE(master->min && master->max && value >= *master->min && value <= *master->max)
                << reason << ": value " << value;
            if (!master->items.empty()) {
                EXPECT_NE(reason.find(itemLabel(*master, value)), std::string::npos) << reason << ": " << value;
            }
        }
        for (u32 dependent : rule.dependents) {
            EXPECT_NE(document.find(dependent), nullptr) << reason << ": dependent " << dependent;
            EXPECT_NE(dependent, rule.master) << reason;
        }
    }
}

TEST(SettingDependencies, ASettingIsUnusedWhileAnyOfItsMastersSaysSo)
{
    constexpr u32 kFixedGain = 66;
    constexpr u32 kExposureMode = 16;
    constexpr u32 kInfraredLight = 160;
    constexpr u32 kInfraredMode = 161;
    constexpr u32 kManualNear = 163;
    constexpr u32 kBrightness = 34;
    struct Case {
        u32 key;
        std::map<u32, int32_t> values;
        std::optional<std::string> reason;
    };
    const Case cases[] = {
        {kFixedGain, {{kExposureMode, 0}}, "used when Exposure mode is Manual"},
        {kFixedGain, {{kExposureMode, 3}}, std::nullopt},
        // Without a value for the master (a channel without the key) the rule does not apply.
        {kFixedGain, {}, std::nullopt},
        {kManualNear, {{kInfraredLight, 1}, {kInfraredMode, 1}}, std::nullopt},
        {kManualNear, {{kInfraredLight, 1}, {kInfraredMode, 0}}, "used when Infrared mode is Manual"},
        {kManualNear, {{kInfraredLight, 0}, {kInfraredMode, 1}}, "used when Infrared light is on"},
        {kBrightness, {{kExposureMode, 0}, {kInfraredLight, 0}}, std::nullopt},
    };
    for (const Case& c : cases) {
        const ValueOf valueOf = [&c](u32 key) -> std::optional<int32_t> {
            const auto found = c.values.find(key);
            return found == c.values.end() ? std::nullopt : std::optional<int32_t>(found->second);
        };
        EXPECT_EQ(inactiveReason(c.key, valueOf), c.reason) << "key " << c.key;
    }
}
