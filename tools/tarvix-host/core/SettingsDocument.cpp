// Reading the settings out of the UI style document.
#include "SettingsDocument.h"

#include <algorithm>

#include "KeyNames.h"
#include "TextReader.h"
#include "TiXmlDocumentEx.h"

namespace {

constexpr char kSettingElement[] = "setting";
constexpr char kItemElement[] = "item";
constexpr char kSliderKind[] = "slider";
constexpr char kMenuKind[] = "menu";
constexpr char kSwitchKind[] = "switch";
// The document's word for a menu.
constexpr char kComboType[] = "combo";
constexpr int32_t kSwitchOff = 0;
constexpr int32_t kSwitchOn = 1;
// Longer menus are shown by their indices alone, to keep a message on one readable line.
constexpr size_t kMaxLabelledItems = 6;

// An absent attribute and one that does not read as a number give the same empty result, so
// callers need not tell them apart.
std::optional<int32_t> numberAttribute(const TiXmlElement& element, const char* name)
{
    const char* text = element.Attribute(name);
    int32_t value = 0;
    if (text == nullptr || !parseInt(text, value))
        return std::nullopt;
    return value;
}

// An absent attribute becomes "", since building a string from a null pointer is undefined.
std::string textAttribute(const TiXmlElement& element, const char* name)
{
    const char* text = element.Attribute(name);
    return text == nullptr ? "" : text;
}

// A switch's range is 0..1, a menu's that of its item indices.
Setting withListedRange(Setting setting)
{
    if (setting.kind == kSwitchKind) {
        setting.min = kSwitchOff;
        setting.max = kSwitchOn;
        setting.step = kSwitchOn - kSwitchOff;
    }
    // Sliders, other kinds and menus without items keep whatever the min and max attributes gave.
    if (setting.kind != kMenuKind || setting.items.empty())
        return setting;
    // The items need not be in index order: indices 3, 0, 1 give the range 0..3. The emptiness
    // test above is needed because both iterators are dereferenced.
    const auto [low, high] = std::minmax_element(setting.items.begin(), setting.items.end(),
                                                 [](const MenuItem& a, const MenuItem& b) { return a.index < b.index; });
    setting.min = low->index;
    setting.max = high->index;
    return setting;
}

Setting settingOf(const TiXmlElement& element, u32 key)
{
    const std::string type = textAttribute(element, "type");
    // The kind is the document's type word except for "combo", which becomes "menu"; the later
    // tests of kind rely on that one spelling.
    Setting setting{key,
                    textAttribute(element, "label"),
                    type == kComboType ? kMenuKind : type,
                    numberAttribute(element, "min"),
                    numberAttribute(element, "max"),
                    numberAttribute(element, "step"),
                    numberAttribute(element, "value"),
                    {}};
    for (const TiXmlElement* item = element.FirstChildElement(kItemElement); item;
         item = item->NextSiblingElement(kItemElement)) {
        // An item without a numeric index is left out, as no value could choose it.
        if (const std::optional<int32_t> index = numberAttribute(*item, "index"))
            setting.items.push_back({*index, textAttribute(*item, "label")});
    }
    return withListedRange(setting);
}

// Every setting with a key, in document order.
void collect(const TiXmlElement& element, std::vector<Setting>& settings)
{
    const std::optional<int32_t> key = numberAttribute(element, "id");
    // The sign is tested before the cast to u32, where a negative id would turn into a large key.
    if (element.ValueStr() == kSettingElement && key && *key >= 0) {
        settings.push_back(settingOf(element, static_cast<u32>(*key)));
        // The search stops at a setting with a key, so nothing nested inside it is collected. A
        // setting without a usable key falls through and is searched like any other element.
        return;
    }
    for (const TiXmlElement* child = element.FirstChildElement(); child; child = child->NextSiblingElement())
        collect(*child, settings);
}

// Both ends must be present; code that dereferences min and max relies on this test having passed.
bool isSlider(const Setting& setting) { return setting.kind == kSliderKind && setting.min && setting.max; }

} // namespace

// A menu counts even when its item list is empty, and then allows() takes no value at all.
bool Setting::holdsRange() const { return isSlider(*this) || kind == kMenuKind || kind == kSwitchKind; }

bool Setting::allows(int32_t value) const
{
    if (isSlider(*this)) {
        // A missing, zero or negative step counts as 1, which also keeps the remainder below from
        // dividing by zero.
        const int64_t stepSize = std::max<int32_t>(step.value_or(1), 1);
        // Steps count from the minimum, not from zero: min 1 with step 5 takes 1, 6 and 11. The
        // difference is taken in 64 bits because an int32_t could overflow, as with 2000000000
        // minus -2000000000.
        return value >= *min && value <= *max && (int64_t{value} - *min) % stepSize == 0;
    }
    if (kind == kMenuKind)
        return std::any_of(items.begin(), items.end(), [value](const MenuItem& item) { return item.index == value; });
    if (kind == kSwitchKind)
        return value == kSwitchOff || value == kSwitchOn;
    return true;
}

SettingsDocument::SettingsDocument(const std::string& style)
{
    TiXmlDocumentEx document; // guards TinyXML's reads past a text cut inside a UTF-8 sequence
    document.LoadMem(style.c_str(), TIXML_ENCODING_UTF8);
    // Without a root element the list stays empty, so find() gives null and valueProblem() has no
    // objection to any key.
    if (document.RootElement() != nullptr)
        collect(*document.RootElement(), m_settings);
}

const Setting* SettingsDocument::find(u32 key) const
{
    const auto setting = std::find_if(m_settings.begin(), m_settings.end(),
                                      [key](const Setting& s) { return s.key == key; });
    // The pointer leads into m_settings, so it is good only as long as this document lives.
    return setting == m_settings.end() ? nullptr : &*setting;
}

std::optional<std::string> SettingsDocument::valueProblem(u32 key, int32_t value) const
{
    const Setting* setting = find(key);
    // A key the document lacks passes here; whether the key exists at all is a separate check made
    // by the caller.
    if (setting == nullptr || setting->allows(value))
        return std::nullopt;
    return keyName(key) + " (" + std::to_string(key) + ") takes " + allowedValues(*setting) + ", not " +
           std::to_string(value);
}

std::string allowedValues(const Setting& setting)
{
    // Min 0, max 100 and step 5 read "0..100 in steps of 5"; a step of 1 or less adds nothing,
    // matching how allows() treats it.
    if (isSlider(setting)) {
        const int32_t step = setting.step.value_or(1);
        return std::to_string(*setting.min) + ".." + std::to_string(*setting.max) +
               (step > 1 ? " in steps of " + std::to_string(step) : "");
    }
    if (setting.kind == kMenuKind) {
        // Six items still show "0 Auto, 1 Indoor" and so on, while seven show only "0, 1, 2" and
        // onwards.
        const bool labelled = setting.items.size() <= kMaxLabelledItems;
        std::string items;
        for (const MenuItem& item : setting.items)
            items += (items.empty() ? "" : ", ") + std::to_string(item.index) + (labelled ? " " + item.label : "");
        return items.empty() ? "no value (its menu is empty)" : items;
    }
    if (setting.kind == kSwitchKind)
        return "0 or 1";
    return "";
}
