// One parsed settings document per controller, shared by every front end. Making one costs the
// library a whole UI document, so it is made again only when something it is made from changed:
// the processor's frame rates (the shutter menus follow them), the offered WDR and corridor
// settings, and the style itself, which the controller reads again at a factory reset (with the
// device type of the tree).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "SettingsDocument.h"

class SimCamera;

class SettingsCatalogue {
public:
    explicit SettingsCatalogue(const SimCamera& camera);
    SettingsCatalogue(const SettingsCatalogue&) = delete;
    SettingsCatalogue& operator=(const SettingsCatalogue&) = delete;

    // The controller's document as the library adjusts it now; the caller may keep it while the
    // catalogue moves on.
    std::shared_ptr<const SettingsDocument> document(ISensorController& sensor);
    // The controllers read their style again (a factory reset, another device type or style):
    // every document is made afresh at its next look.
    void styleReloaded();

private:
    // What a document was made from.
    struct Inputs {
        std::vector<int32_t> frameRates;
        bool wdrOffered = false;
        bool corridorOffered = false;
        uint64_t styleGeneration = 0;

        bool operator==(const Inputs& other) const;
    };

    struct Entry {
        const ISensorController* sensor;
        Inputs inputs;
        std::shared_ptr<const SettingsDocument> document;
    };

    Inputs inputsOf(ISensorController& sensor);

    const SimCamera& m_camera;
    std::mutex m_mutex;
    uint64_t m_nStyleGeneration = 0;
    std::vector<Entry> m_entries;
};
