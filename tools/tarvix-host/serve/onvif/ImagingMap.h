// The one mapping between ONVIF imaging settings and the library's keys: each ONVIF field, its
// key, and the scale between the two. Ranges come from the UI document's setting of the key.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "SettingsDocument.h"

namespace onvif {

enum class Scale {
    Level, // the key's value as it is, within the setting's min..max
    Normalized, // 0..1 over the setting's min..max
    Choice, // an ONVIF token per key value
    ShutterTime, // microseconds, from the shutter item's "1/N" label
    IrisAttenuation, // dB below the widest iris item, from the "F<number>" labels
    Distance, // metres, from the item's "<number> m" label
};

// How the field shows in GetOptions.
enum class OptionForm {
    Range, // tt:FloatRange, Min and Max
    Tokens, // one element per offered token
    Flag, // true: the level can be set
};

struct Choice {
    const char* token; // null ends the list
    int32_t value;
};

struct ImagingField {
    const char* settingPath; // below tt:ImagingSettings20, elements separated by "/"
    const char* optionPath; // below tt:ImagingOptions20
    u32 key;
    Scale scale;
    OptionForm option;
    std::array<Choice, 4> choices; // Choice: token per value, the first for a value wins
    const char* otherToken; // Choice: what a value without a token reads as
    const char* needs; // a field the schema requires beside this one, or ""
};

// In the schema's element order of tt:ImagingSettings20.
const std::vector<ImagingField>& imagingFields();
// Null when no field has that setting path.
const ImagingField* fieldAt(const std::string& settingPath);

// The key's value as the field's ONVIF text; nothing when the setting cannot show it.
std::optional<std::string> onvifText(const ImagingField& field, const Setting& setting, int32_t value);
// The ONVIF text as the key's value; nothing when it is not of the field's type, names no offered
// token, or lies beyond the listed items. Whether the setting takes a level is the settings
// service's rule, not the mapping's.
std::optional<int32_t> keyValue(const ImagingField& field, const Setting& setting, const std::string& text);
// The field's options: its option path's last element (tt: prefixed, repeated for tokens); ""
// when it offers nothing.
std::string optionElements(const ImagingField& field, const Setting& setting);

// A float as xs:float text, without trailing zeros.
std::string floatText(double value);

} // namespace onvif
