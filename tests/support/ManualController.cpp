// Test fixture for the parameter path without start-up: scheme arrays and table made by hand.
#include "ManualController.h"

#include <gtest/gtest.h>

#include "SensorControllerProbe.h"
#include "SimIsp.h"

using Probe = SensorControllerProbe;

// Builds the controller's parameter state by hand, without calling init: one contiguous block
// holds schemeSum + 1 copies of the given records, and the probe points the controller's private
// arrays into it. Tests and controller work on the same records through these pointers, so a
// change on one side is seen by the other. The fixture owns the arrays, and its destructor
// detaches them before the controller member is destroyed.
ManualController::ManualController(const std::vector<KeyVal>& records, u32 schemeSum, int32_t currentScheme)
    : m_nSchemeSum(schemeSum), m_nKeyValSum(static_cast<u32>(records.size())), m_scratch(records.size())
{
    simisp::reset();
    setshowBeawayFalg(true);
    for (u32 s = 0; s <= m_nSchemeSum; ++s)
        m_block.insert(m_block.end(), records.begin(), records.end());
    // Pointers are taken only once the block is complete, because a growing vector may move its
    // records. With 3 records and schemeSum 4 the block holds 15 records, and the factory array
    // starts at index 12.
    for (u32 s = 0; s <= m_nSchemeSum; ++s)
        m_schemes.push_back(m_block.data() + static_cast<size_t>(s) * m_nKeyValSum);

    Probe::sysConf(m_controller).nSchemeSum = m_nSchemeSum;
    Probe::keyValSum(m_controller) = m_nKeyValSum;
    Probe::userKeyVal(m_controller) = m_schemes.data();
    Probe::fctKeyVal(m_controller) = m_schemes[m_nSchemeSum];
    Probe::keyValTmp(m_controller) = m_scratch.data();
    Probe::buildKeyCmdMap(m_controller);
    Probe::curScheme(m_controller) = currentScheme;
    m_controller.setVideoStreamModule(&m_video);
}

ManualController::~ManualController()
{
    // The controller's destructor releases no arrays; these are the fixture's, the table is new[].
    delete[] Probe::keyCmdMap(m_controller);
    Probe::keyCmdMap(m_controller) = nullptr;
    Probe::userKeyVal(m_controller) = nullptr;
    Probe::fctKeyVal(m_controller) = nullptr;
    Probe::keyValTmp(m_controller) = nullptr;
    Probe::keyValSum(m_controller) = 0;
}

std::vector<KeyVal> ManualController::scheme(u32 s) const
{
    return std::vector<KeyVal>(m_schemes.at(s), m_schemes.at(s) + m_nKeyValSum);
}

KeyVal* ManualController::recordOf(u32 s, u32 key) const
{
    for (u32 i = 0; i < m_nKeyValSum; ++i) {
        if (m_schemes.at(s)[i].key == key)
            return &m_schemes.at(s)[i];
    }
    ADD_FAILURE() << "scheme " << s << " has no record of key " << key;
    return nullptr;
}

int32_t ManualController::value(u32 s, u32 key) const
{
    const KeyVal* record = recordOf(s, key);
    // An absent key also reads as 0, but recordOf has already failed the test by then.
    return record ? record->value : 0;
}

void ManualController::setValue(u32 s, u32 key, int32_t value)
{
    if (KeyVal* record = recordOf(s, key))
        record->value = value;
}
