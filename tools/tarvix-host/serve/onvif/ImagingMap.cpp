// The ONVIF imaging mapping table and its scales.
#include "ImagingMap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "ISensorController.h"
#include "TextReader.h"

namespace onvif {

namespace {

// Translates between ONVIF imaging settings and the camera's own keys, driven by the table
// kFields. Each row joins a setting path, an option path and a key with the scale that picks the
// conversion. onvifText turns a key's value into ONVIF text, keyValue goes the other way, and
// optionElements tells the client what may be set. Ranges and labels come from the Setting passed
// in, and the listed scales share listValues, so what is read, advertised and accepted rests on
// the same numbers. A value that cannot be converted gives an empty optional, and an unknown range
// gives no option element.
constexpr char kOff[] = "OFF";
constexpr char kOn[] = "ON";
constexpr char kAuto[] = "AUTO";
constexpr char kManual[] = "MANUAL";
// Fills the unused slots of the four-entry arrays. The loops over choices test for the null token
// before they use it, because comparing a std::string with a null pointer is undefined.
constexpr Choice kEnd {nullptr, 0};
constexpr std::array<Choice, 4> kSwitch {{{kOff, 0}, {kOn, 1}, kEnd, kEnd}};
constexpr std::array<Choice, 4> kNoChoices {{kEnd, kEnd, kEnd, kEnd}};
// The exposure modes 1 and 2 (shutter and iris priority) are automatic exposure: they read as AUTO.
constexpr std::array<Choice, 4> kExposureModes {{{kAuto, 0}, {kManual, 3}, kEnd, kEnd}};
// Semi-automatic focus (1) focuses by itself after a zoom: it reads as AUTO.
constexpr std::array<Choice, 4> kFocusModes {{{kAuto, 0}, {kManual, 2}, kEnd, kEnd}};
// The filter is in (ON) by day and out (OFF) at night; the timed mode (3) switches by itself.
constexpr std::array<Choice, 4> kIrCutModes {{{kAuto, 0}, {kOn, 1}, {kOff, 2}, kEnd}};
// The fixed scenes (indoor, outdoor, sodium lamp) are not automatic: they read as MANUAL.
constexpr std::array<Choice, 4> kWhiteBalanceModes {{{kAuto, 0}, {kManual, 4}, kEnd, kEnd}};

// Used both as a row's own path and as the needs of the rows that depend on it, so the two cannot
// drift apart.
constexpr char kExposure[] = "Exposure/Mode";
constexpr char kFocus[] = "Focus/AutoFocusMode";
constexpr char kDefogging[] = "Extension/Extension/Extension/Defogging/Mode";

// needs is the setting path of the mode row this field belongs to, such as
// "BacklightCompensation/Mode", and is empty for a field that stands alone. The option path may
// differ from the setting path: CrGain has its range under YrGain.
ImagingField level(const char* path, const char* optionPath, u32 key, const char* needs = "")
{
    return ImagingField {path, optionPath, key, Scale::Level, OptionForm::Range, kNoChoices, "", needs};
}

// otherToken is what onvifText reports for a key value missing from choices. White balance 2, for
// one, reads as MANUAL.
ImagingField choice(
    const char* path, const char* optionPath, u32 key, const std::array<Choice, 4>& choices, const char* otherToken)
{
    return ImagingField {path, optionPath, key, Scale::Choice, OptionForm::Tokens, choices, otherToken, ""};
}

// For keys whose value is the index of a menu item; the ONVIF number is worked out from the item's
// label by the given scale.
ImagingField listed(const char* path, u32 key, Scale scale, const char* needs)
{
    return ImagingField {path, path, key, scale, OptionForm::Range, kNoChoices, "", needs};
}

// The ONVIF side always runs from 0 to 1, so the options carry only a flag that the level exists
// and no range.
ImagingField normalized(const char* path, const char* optionPath, u32 key, const char* needs = "")
{
    return ImagingField {path, optionPath, key, Scale::Normalized, OptionForm::Flag, kNoChoices, "", needs};
}

// fieldAt takes the first row whose setting path matches, so each setting path must appear only
// once.
const std::vector<ImagingField> kFields = {
    choice("BacklightCompensation/Mode", "BacklightCompensation/Mode", KEY_BLC_SWITCH, kSwitch, kOn),
    level("BacklightCompensation/Level", "BacklightCompensation/Level", KEY_BLC_STRG, "BacklightCompensation/Mode"),
    level("Brightness", "Brightness", KEY_BRIGHTNESS),
    level("ColorSaturation", "ColorSaturation", KEY_SATURATION),
    level("Contrast", "Contrast", KEY_CONTRAST),
    choice(kExposure, kExposure, KEY_EXPOSE_MODE, kExposureModes, kAuto),
    listed("Exposure/MaxExposureTime", KEY_MAX_SHUTTER, Scale::ShutterTime, kExposure),
    level("Exposure/MaxGain", "Exposure/MaxGain", KEY_MAX_GAIN, kExposure),
    listed("Exposure/ExposureTime", KEY_FIX_SHUTTER, Scale::ShutterTime, kExposure),
    level("Exposure/Gain", "Exposure/Gain", KEY_FIX_GAIN, kExposure),
    listed("Exposure/Iris", KEY_IRIS_POSITION, Scale::IrisAttenuation, kExposure),
    choice(kFocus, "Focus/AutoFocusModes", KEY_AUTO_FOCUS_MODE, kFocusModes, kAuto),
    listed("Focus/NearLimit", KEY_AUTO_FOCUS_NEAR_LIMIT, Scale::Distance, kFocus),
    choice("IrCutFilter", "IrCutFilterModes", KEY_DN_MODE, kIrCutModes, kAuto),
    level("Sharpness", "Sharpness", KEY_SHARPNESS),
    choice("WideDynamicRange/Mode", "WideDynamicRange/Mode", KEY_WDR_MODE, kSwitch, kOn),
    level("WideDynamicRange/Level", "WideDynamicRange/Level", KEY_WDR_STRG, "WideDynamicRange/Mode"),
    choice("WhiteBalance/Mode", "WhiteBalance/Mode", KEY_WB_MODE, kWhiteBalanceModes, kManual),
    level("WhiteBalance/CrGain", "WhiteBalance/YrGain", KEY_R_GAIN, "WhiteBalance/Mode"),
    level("WhiteBalance/CbGain", "WhiteBalance/YbGain", KEY_B_GAIN, "WhiteBalance/Mode"),
    choice(
        "Extension/ImageStabilization/Mode", "Extension/ImageStabilization/Mode", KEY_ANTI_SHAKE_SWITCH, kSwitch, kOn),
    level("Extension/ImageStabilization/Level", "Extension/ImageStabilization/Level", KEY_ANTI_SHAKE_STRG,
        "Extension/ImageStabilization/Mode"),
    choice(kDefogging, "Extension/Extension/Extension/DefoggingOptions/Mode", KEY_DEFLG_SWITCH, kSwitch, kOn),
    normalized("Extension/Extension/Extension/Defogging/Level", "Extension/Extension/Extension/DefoggingOptions/Level",
        KEY_DEFLG_STRG, kDefogging),
    // The automatic 3D strength: the factory 3D mode is automatic.
    normalized("Extension/Extension/Extension/NoiseReduction/Level",
        "Extension/Extension/Extension/NoiseReductionOptions/Level", KEY_3D_NR_STRG_A),
};

constexpr double kMicroseconds = 1e6;
constexpr double kDecibelsPerDecade = 20.0;
// A value this close to the end of a range still lies within it (float texts of our own output).
constexpr double kTolerance = 1e-3;
// Below this a double holds every whole number exactly (2^53).
constexpr double kExactWholeNumbers = 9007199254740992.0;

// The number a label starts with after the prefix: "1/250" -> 250 after "1/", "F2.8" -> 2.8 after "F".
std::optional<double> labelNumber(const std::string& label, const std::string& prefix, const std::string& suffix)
{
    if (label.size() <= prefix.size() + suffix.size() || label.compare(0, prefix.size(), prefix) != 0 ||
        label.compare(label.size() - suffix.size(), suffix.size(), suffix) != 0)
        return std::nullopt;
    const std::optional<double> value =
        readReal(label.substr(prefix.size(), label.size() - prefix.size() - suffix.size()));
    if (!value || *value <= 0)
        return std::nullopt;
    return value;
}

// index is the value the key takes; value is the same item in the ONVIF unit.
struct ListValue {
    int32_t index;
    double value;
};

// The number a listed item's label gives: microseconds of a shutter time, the f-number of an
// iris position, metres of a distance.
std::optional<double> labelValue(const ImagingField& field, const MenuItem& item)
{
    if (field.scale == Scale::ShutterTime) {
        const std::optional<double> divisor = labelNumber(item.label, "1/", "");
        return divisor ? std::optional<double>(kMicroseconds / *divisor) : std::nullopt;
    }
    if (field.scale == Scale::IrisAttenuation)
        return labelNumber(item.label, "F", "");
    return labelNumber(item.label, "", " m");
}

// The items of a listed setting with their ONVIF values; items whose label has no number are left out.
std::vector<ListValue> listValues(const ImagingField& field, const Setting& setting)
{
    std::vector<ListValue> values;
    for (const MenuItem& item : setting.items) {
        const std::optional<double> value = labelValue(field, item);
        if (value)
            values.push_back(ListValue {item.index, *value});
    }
    if (field.scale == Scale::IrisAttenuation && !values.empty()) {
        const double widest =
            std::min_element(values.begin(), values.end(), [](const ListValue& a, const ListValue& b) {
                return a.value < b.value;
            })->value;
        for (ListValue& item : values)
            item.value = -kDecibelsPerDecade * std::log10(item.value / widest);
    }
    return values;
}

std::optional<std::pair<double, double>> rangeOf(const ImagingField& field, const Setting& setting)
{
    // A level's range is the setting's own bounds. The other fields take theirs from the converted
    // items, as item order need not follow value order: a longer exposure has a smaller number in
    // its label.
    if (field.scale == Scale::Level) {
        if (!setting.min || !setting.max)
            return std::nullopt;
        return std::make_pair(static_cast<double>(*setting.min), static_cast<double>(*setting.max));
    }
    const std::vector<ListValue> values = listValues(field, setting);
    if (values.empty())
        return std::nullopt;
    const auto [low, high] = std::minmax_element(
        values.begin(), values.end(), [](const ListValue& a, const ListValue& b) { return a.value < b.value; });
    return std::make_pair(low->value, high->value);
}

// floatText rounds to three decimals, so a longest exposure of 1/60 (16666.6667) goes out as
// 16666.667. Without the margin that same text would be refused when the client sends it back.
bool within(double value, double low, double high) { return value >= low - kTolerance && value <= high + kTolerance; }

std::optional<int32_t> nearestItem(const ImagingField& field, const Setting& setting, double wanted)
{
    const std::optional<std::pair<double, double>> range = rangeOf(field, setting);
    // A value outside the range is refused, not moved to the nearest end. A known range also means
    // the list has items, which the dereference of min_element below depends on.
    if (!range || !within(wanted, range->first, range->second))
        return std::nullopt;
    // Shutter times lie on a ratio scale: 1/100 is nearer 1/120 than 1/60 is.
    const auto distance = [&field, wanted](double value) {
        // With 1/50 (20000) and 1/200 (5000) on offer, 12000 goes to 1/50: the ratios are 1.67 and
        // 2.4, though plain differences would pick 1/200. The lower bound on wanted keeps the
        // logarithm's argument positive.
        return field.scale == Scale::ShutterTime ? std::fabs(std::log(std::max(wanted, kTolerance) / value))
                                                 : std::fabs(wanted - value);
    };
    const std::vector<ListValue> values = listValues(field, setting);
    // Of two equally near items min_element returns the first, so the earlier menu entry wins.
    const ListValue& nearest = *std::min_element(values.begin(), values.end(),
        [&distance](const ListValue& a, const ListValue& b) { return distance(a.value) < distance(b.value); });
    return nearest.index;
}

// The key value nearest to an ONVIF number; nothing beyond 32 bits. Whether the setting takes it
// is the settings service's to say.
std::optional<int32_t> keyNumber(double value)
{
    const double rounded = std::round(value);
    if (rounded < std::numeric_limits<int32_t>::min() || rounded > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(rounded);
}

// A path without a slash comes back whole: rfind gives npos, and npos + 1 wraps to 0.
std::string leafOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The content is inserted unescaped, so pass only finished elements, table tokens or numbers.
std::string element(const std::string& name, const std::string& content)
{
    return "<tt:" + name + ">" + content + "</tt:" + name + ">";
}

} // namespace

const std::vector<ImagingField>& imagingFields() { return kFields; }

// The match is exact. The pointer leads into the table, so the caller must not free it and may
// keep it; null means no such setting.
const ImagingField* fieldAt(const std::string& settingPath)
{
    for (const ImagingField& field : kFields) {
        if (settingPath == field.settingPath)
            return &field;
    }
    return nullptr;
}

std::string floatText(double value)
{
    // A whole number prints as its digits, as the three decimals below would after the trim.
    if (std::fabs(value) < kExactWholeNumbers && std::trunc(value) == value)
        return std::to_string(static_cast<long long>(value));
    char text[64];
    std::snprintf(text, sizeof(text), "%.3f", value);
    std::string trimmed = text;
    trimmed.erase(trimmed.find_last_not_of('0') + 1);
    if (trimmed.back() == '.')
        trimmed.pop_back();
    return trimmed == "-0" ? "0" : trimmed;
}

std::optional<std::string> onvifText(const ImagingField& field, const Setting& setting, int32_t value)
{
    switch (field.scale) {
    case Scale::Level:
        return floatText(value);
    case Scale::Normalized:
        if (!setting.min || !setting.max || *setting.max <= *setting.min)
            return std::nullopt;
        return floatText(static_cast<double>(value - *setting.min) / (*setting.max - *setting.min));
    case Scale::Choice:
        for (const Choice& choice : field.choices) {
            if (choice.token != nullptr && choice.value == value)
                return std::string(choice.token);
        }
        return std::string(field.otherToken);
    case Scale::IrisAttenuation:
        // Attenuation is relative to the widest iris: every label is read.
        for (const ListValue& item : listValues(field, setting)) {
            if (item.index == value)
                return floatText(item.value);
        }
        return std::nullopt;
    default:
        // The one label of the value: a read answers every listed setting.
        for (const MenuItem& item : setting.items) {
            if (item.index == value) {
                const std::optional<double> number = labelValue(field, item);
                return number ? std::optional<std::string>(floatText(*number)) : std::nullopt;
            }
        }
        return std::nullopt;
    }
}

std::optional<int32_t> keyValue(const ImagingField& field, const Setting& setting, const std::string& text)
{
    if (field.scale == Scale::Choice) {
        for (const Choice& choice : field.choices) {
            if (choice.token != nullptr && text == choice.token && setting.allows(choice.value))
                return choice.value;
        }
        return std::nullopt;
    }
    const std::optional<double> wanted = readReal(text);
    if (!wanted)
        return std::nullopt;
    // A number beyond the advertised range is refused, not rounded into it.
    if (field.scale == Scale::Level) {
        if ((setting.min && *wanted < *setting.min) || (setting.max && *wanted > *setting.max))
            return std::nullopt;
        return keyNumber(*wanted);
    }
    if (field.scale == Scale::Normalized) {
        // The scale is the setting's min..max: without both there is none.
        if (!setting.min || !setting.max || *wanted < 0 || *wanted > 1)
            return std::nullopt;
        return keyNumber(*setting.min + *wanted * (*setting.max - *setting.min));
    }
    return nearestItem(field, setting, *wanted);
}

std::string optionElements(const ImagingField& field, const Setting& setting)
{
    const std::string leaf = leafOf(field.optionPath);
    switch (field.option) {
    case OptionForm::Tokens: {
        std::string tokens;
        for (const Choice& choice : field.choices) {
            if (choice.token != nullptr && setting.allows(choice.value))
                tokens += element(leaf, choice.token);
        }
        return tokens;
    }
    case OptionForm::Flag:
        return setting.min && setting.max ? element(leaf, "true") : "";
    case OptionForm::Range:
        break;
    }
    const std::optional<std::pair<double, double>> range = rangeOf(field, setting);
    if (!range)
        return "";
    return element(leaf, element("Min", floatText(range->first)) + element("Max", floatText(range->second)));
}

} // namespace onvif
