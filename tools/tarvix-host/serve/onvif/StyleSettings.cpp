// The UI document's settings, read with TinyXML.
#include "StyleSettings.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <tinyxml.h>

namespace onvif {

namespace {

// Turns a UI document into a map from setting id to type, range and items, and tells whether a
// setting takes a value. The constructor parses once and walks the element tree; the map does not
// change through lookups, and find hands out pointers into it that last as long as the object. A
// number that is missing or malformed stays absent rather than becoming zero.
constexpr char kSwitchType[] = "switch";
constexpr int32_t kSwitchOff = 0;
constexpr int32_t kSwitchOn = 1;
constexpr int kDecimal = 10;

std::optional<int32_t> attributeNumber(const TiXmlElement& element, const char* name)
{
    const char* text = element.Attribute(name);
    if (text == nullptr || *text == '\0')
        return std::nullopt;
    char* end = nullptr;
    // strtoll reports overflow through errno but does not clear it, so an older error would
    // otherwise refuse a good number.
    errno = 0;
    const long long value = std::strtoll(text, &end, kDecimal);
    // The end check refuses trailing text such as "12px". The range check must come before the
    // cast, which would otherwise change the value.
    if (errno != 0 || *end != '\0' || value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<int32_t>(value);
}

StyleSetting settingOf(const TiXmlElement& element)
{
    StyleSetting setting;
    const char* type = element.Attribute("type");
    setting.type = type ? type : "";
    setting.min = attributeNumber(element, "min");
    setting.max = attributeNumber(element, "max");
    for (const TiXmlElement* item = element.FirstChildElement("item"); item != nullptr;
         item = item->NextSiblingElement("item")) {
        const std::optional<int32_t> index = attributeNumber(*item, "index");
        const char* label = item->Attribute("label");
        // An item without a usable index is dropped, as no value could select it; a missing label
        // only becomes empty.
        if (index)
            setting.items.push_back(StyleItem {*index, label ? label : ""});
    }
    return setting;
}

// Every setting element, at any depth below the tabs.
void collect(const TiXmlElement& parent, std::map<u32, StyleSetting>& settings)
{
    for (const TiXmlElement* child = parent.FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        const std::optional<int32_t> id = child->ValueStr() == "setting" ? attributeNumber(*child, "id") : std::nullopt;
        // A setting with a usable id is not searched further, while one without is treated like a
        // plain container. For a repeated id, emplace keeps the first.
        if (id && *id >= 0)
            settings.emplace(static_cast<u32>(*id), settingOf(*child));
        else
            collect(*child, settings);
    }
}

} // namespace

bool StyleSetting::offers(int32_t value) const
{
    if (type == kSwitchType)
        return value == kSwitchOff || value == kSwitchOn;
    // Items take precedence over the range: with items 0 and 2, the value 1 is refused even if min
    // and max enclose it.
    if (!items.empty())
        return std::any_of(items.begin(), items.end(), [value](const StyleItem& item) { return item.index == value; });
    // Without items both bounds must be known; a setting with only one of them offers nothing.
    return min && max && value >= *min && value <= *max;
}

StyleSettings::StyleSettings(const std::string& document)
{
    TiXmlDocument parsed;
    parsed.Parse(document.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (!parsed.Error() && parsed.RootElement() != nullptr)
        collect(*parsed.RootElement(), m_settings);
}

const StyleSetting* StyleSettings::find(u32 key) const
{
    const auto found = m_settings.find(key);
    return found == m_settings.end() ? nullptr : &found->second;
}

} // namespace onvif
