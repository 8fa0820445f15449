// The settings of the UI document as the library hands it out: what the page offers now, and so
// what the ONVIF options offer (ranges follow the frame rate as the page's do).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ia_ioctrl.h"

namespace onvif {

struct StyleItem {
    int32_t index;
    std::string label;
};

struct StyleSetting {
    std::string type; // "slider", "combo", "switch", ...
    std::optional<int32_t> min;
    std::optional<int32_t> max;
    std::vector<StyleItem> items;

    // Whether the page lets the key take the value.
    bool offers(int32_t value) const;
};

class StyleSettings {
public:
    // An unreadable document has no settings.
    explicit StyleSettings(const std::string& document);

    // Null when the document has no setting of the key.
    const StyleSetting* find(u32 key) const;

private:
    std::map<u32, StyleSetting> m_settings;
};

} // namespace onvif
