// The dependencies between the reference settings document's settings.
#include "SettingDependencies.h"

#include <algorithm>

namespace {

// The settings document's keys and the menu values that enable their dependents.
constexpr u32 kExposureMode = 16;
// Fixed shutter takes effect under two exposure modes, 1 and 3, while fixed gain takes effect
// under 3 alone, so they need separate rules below although they share one master.
constexpr u32 kFixedShutter = 50;
constexpr u32 kFixedGain = 66;
constexpr int32_t kShutterPriority = 1;
constexpr int32_t kManualExposure = 3;
constexpr u32 kAutoIris = 80;
constexpr u32 kIrisSpeed = 81;
constexpr u32 kIrisPosition = 82;
constexpr u32 kWhiteBalanceMode = 768;
constexpr int32_t kManualWhiteBalance = 4;
constexpr u32 kRedGain = 770;
constexpr u32 kBlueGain = 771;
constexpr u32 kSchemeMode = 8000;
constexpr int32_t kSchemesByTime = 1;
constexpr u32 kDayNightMode = 144;
// Day/night modes other than 0 and 3 enable neither group of dependents in the table.
constexpr int32_t kDayNightAuto = 0;
constexpr int32_t kDayNightTimed = 3;
constexpr u32 kInfraredLight = 160;
constexpr u32 kInfraredMode = 161;
constexpr u32 kWhiteLight = 170;
constexpr u32 kNoiseReduction2d = 2304;
constexpr u32 kNoiseMode2d = 2305;
constexpr u32 kNoiseReduction3d = 2308;
constexpr u32 kNoiseMode3d = 2309;
constexpr u32 kWideDynamicRange = 2368;
constexpr u32 kHighlight = 112;
constexpr u32 kBacklight = 128;
constexpr u32 kAntiShake = 2416;
constexpr u32 kDefog = 2400;
constexpr int32_t kOff = 0;
constexpr int32_t kOn = 1;
// Shared by three masters: infrared mode and the two noise modes. The reasons call 0 "Smart" for
// infrared but "Auto" for noise reduction, so changing this number moves all three.
constexpr int32_t kAutoStrength = 0;
constexpr int32_t kManualStrength = 1;

// Dependents by their key, as the document lists them; a dependent of several rules is used only
// when every one of them holds.
const std::vector<SettingDependency> kDependencies = {
    {kExposureMode, {kShutterPriority, kManualExposure}, {kFixedShutter},
     "used when Exposure mode is Shutter priority or Manual"},
    {kExposureMode, {kManualExposure}, {kFixedGain}, "used when Exposure mode is Manual"},
    {kAutoIris, {kOn}, {kIrisSpeed}, "used when Auto iris is on"},
    {kAutoIris, {kOff}, {kIrisPosition}, "used when Auto iris is off"},
    {kWhiteBalanceMode, {kManualWhiteBalance}, {kRedGain, kBlueGain}, "used when White balance mode is Manual"},
    {kSchemeMode, {kSchemesByTime}, {8001, 8002, 8003, 8004}, "used when Scheme mode is By time"},
    {kDayNightMode, {kDayNightAuto}, {145, 146, 154}, "used when Day/night mode is Auto"},
    {kDayNightMode, {kDayNightTimed}, {149, 150, 151, 152}, "used when Day/night mode is Timed"},
    {kInfraredLight, {kOn}, {kInfraredMode, 162, 163, 164, 165, 166, 167}, "used when Infrared light is on"},
    {kInfraredMode, {kAutoStrength}, {162, 164, 166}, "used when Infrared mode is Smart"},
    {kInfraredMode, {kManualStrength}, {163, 165, 167}, "used when Infrared mode is Manual"},
    {kWhiteLight, {kOn}, {171, 172, 173, 174}, "used when White light is on"},
    {kNoiseReduction2d, {kOn}, {kNoiseMode2d, 2306, 2307}, "used when 2D noise reduction is on"},
    {kNoiseMode2d, {kAutoStrength}, {2306}, "used when 2D mode is Auto"},
    {kNoiseMode2d, {kManualStrength}, {2307}, "used when 2D mode is Manual"},
    {kNoiseReduction3d, {kOn}, {kNoiseMode3d, 2312, 2313}, "used when 3D noise reduction is on"},
    {kNoiseMode3d, {kAutoStrength}, {2312}, "used when 3D mode is Auto"},
    {kNoiseMode3d, {kManualStrength}, {2313}, "used when 3D mode is Manual"},
    {kWideDynamicRange, {kOn}, {2369}, "used when Wide dynamic range is On"},
    {kHighlight, {kOn}, {113}, "used when Highlight compensation is on"},
    {kBacklight, {kOn}, {129, 130}, "used when Backlight compensation is on"},
    {kAntiShake, {kOn}, {2417}, "used when Anti-shake is on"},
    {kDefog, {kOn}, {2401}, "used when Defog is on"},
};

// A plain linear search, used both for keys and for menu values; the lists hold a handful of
// items, so their order does not matter.
template <typename T> bool holds(const std::vector<T>& list, T item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

} // namespace

// Hands out the table itself, not a copy. It is filled during static initialisation, so a static
// initialiser in another source file must not count on finding it ready.
const std::vector<SettingDependency>& settingDependencies() { return kDependencies; }

// Walks the whole table, because a key may stand in several rules. For key 162, infrared light
// (160) at 0 gives "used when Infrared light is on"; with 160 at 1 and infrared mode (161) at 1
// the next rule gives "used when Infrared mode is Smart"; with 161 at 0 the key is in use.
std::optional<std::string> inactiveReason(u32 key, const ValueOf& valueOf)
{
    // Table order picks the reason when several rules fail, so the on/off rule of a feature stands
    // before its mode rule. Rules are not chained either: a dependent of a mode must also be
    // listed under the switch above that mode.
    for (const SettingDependency& rule : kDependencies) {
        if (!holds(rule.dependents, key))
            continue;
        // Asked once per rule that lists the key, so nothing is looked up for a key without rules.
        const std::optional<int32_t> master = valueOf(rule.master);
        // Exposure mode 2 fails this test for key 50, since only 1 and 3 enable it; an exposure
        // mode without a value passes on to the next rule.
        if (master && !holds(rule.enabling, *master))
            return std::string(rule.reason);
    }
    // Also the answer for a key that no rule lists as a dependent.
    return std::nullopt;
}
