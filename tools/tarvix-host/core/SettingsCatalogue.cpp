// The settings documents, made again when what they are made from changed.
#include "SettingsCatalogue.h"

#include <algorithm>

#include "SimCamera.h"

// The frame rates compare in channel order, so a new rate on one channel alone makes the inputs
// differ.
bool SettingsCatalogue::Inputs::operator==(const Inputs& other) const
{
    return frameRates == other.frameRates && wdrOffered == other.wdrOffered &&
           corridorOffered == other.corridorOffered && styleGeneration == other.styleGeneration;
}

SettingsCatalogue::SettingsCatalogue(const SimCamera& camera) : m_camera(camera) {}

SettingsCatalogue::Inputs SettingsCatalogue::inputsOf(ISensorController& sensor)
{
    Inputs inputs;
    inputs.frameRates = m_camera.frameRates();
    sensor.getShowWDRFalg(inputs.wdrOffered);
    sensor.getShowBeawayFalg(inputs.corridorOffered);
    return inputs;
}

std::shared_ptr<const SettingsDocument> SettingsCatalogue::document(ISensorController& sensor)
{
    // Asked before the lock is taken; the style generation is still 0 here, because the mutex
    // guards it.
    Inputs inputs = inputsOf(sensor);
    std::lock_guard<std::mutex> lock(m_mutex);
    inputs.styleGeneration = m_nStyleGeneration;
    auto entry = std::find_if(m_entries.begin(), m_entries.end(),
                              [&sensor](const Entry& e) { return e.sensor == &sensor; });
    if (entry == m_entries.end())
        entry = m_entries.insert(m_entries.end(), Entry{&sensor, {}, nullptr});
    // A new entry has no document yet; an existing one is outdated by any differing input, such as
    // a generation gone from 0 to 1.
    if (!entry->document || !(entry->inputs == inputs)) {
        // Made before the inputs are stored: if this throws, the entry keeps its old inputs and
        // the next call tries again.
        entry->document = std::make_shared<const SettingsDocument>(sensor.getUIStyleFile());
        entry->inputs = std::move(inputs);
    }
    return entry->document;
}

void SettingsCatalogue::styleReloaded()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_nStyleGeneration;
}
