// The settings of the UI style document the controller hands out: each setting's key, label,
// kind, range or menu, and factory value, as the library adjusted them to the processor.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ISensorController.h"

struct MenuItem {
    int32_t index;
    std::string label;
};

struct Setting {
    u32 key;
    std::string label;
    std::string kind; // "slider", "menu", "switch", or the document's own word for others
    std::optional<int32_t> min; // a switch's 0..1 and a menu's lowest and highest index too
    std::optional<int32_t> max;
    std::optional<int32_t> step;
    std::optional<int32_t> factory; // the document's value
    std::vector<MenuItem> items;

    // Whether the document says which values the setting takes: a switch, a menu, or a slider
    // with both ends.
    bool holdsRange() const;
    // Whether the setting takes the value; any value when it holds no range.
    bool allows(int32_t value) const;
};

// A value as typed for a key: a whole number, or the label of one of its menu items.
struct ValueWord {
    u32 key;
    std::string word;
};

// What a typed value stands for, or why it stands for none.
struct ReadValue {
    std::optional<int32_t> value;
    std::string problem;
};

class SettingsDocument {
public:
    // A text that does not parse gives no settings.
    explicit SettingsDocument(const std::string& style);

    const std::vector<Setting>& settings() const { return m_settings; }
    // The first setting of the key; null when the document has none.
    const Setting* find(u32 key) const;
    // Why the document does not allow the value for the key ("brightness (34) takes 0..100,
    // not 999"); nothing when it does or when it holds no range for the key.
    std::optional<std::string> valueProblem(u32 key, int32_t value) const;

    // A word that reads as a number is the number; any other is a menu item's label, in any
    // letter case, whole or a prefix only one label starts with ("man" for "Manual").
    ReadValue readValue(const ValueWord& typed) const;

private:
    std::vector<Setting> m_settings;
};

// The values a setting allows, as one text ("0..100", "0 or 1", "0 Auto, 1 Indoor"); "" when
// it holds no range.
std::string allowedValues(const Setting& setting);
// The unit of a setting's values, from its label: "s" for "Switch delay (s)", and for shutter
// times, which the document writes as "1/25"; "" when the label gives none.
std::string itemUnit(const Setting& setting);
