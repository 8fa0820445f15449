// Test fixture for the parameter path without start-up: a controller in its own device root,
// with hand-made scheme arrays, the key-command table and a recording video-stream module.
#pragma once

#include <vector>

#include "ISensorController.h"
#include "TestSupport.h"

class ManualController {
public:
    // Every user scheme and the factory array (index schemeSum) hold these records; the
    // simulated processor and the "beaway" flag are back at power-on.
    explicit ManualController(const std::vector<KeyVal>& records, u32 schemeSum = 4, int32_t currentScheme = 0);
    ~ManualController();
    ManualController(const ManualController&) = delete;
    ManualController& operator=(const ManualController&) = delete;

    ISensorController& controller() { return m_controller; }
    RecordingVideoModule& video() { return m_video; }
    const DeviceRoot& root() const { return m_root; }

    // The records of scheme s.
    std::vector<KeyVal> scheme(u32 s) const;
    // The value of the first record with the key in scheme s; absent keys fail the test.
    int32_t value(u32 s, u32 key) const;
    void setValue(u32 s, u32 key, int32_t value);

private:
    KeyVal* recordOf(u32 s, u32 key) const;

    DeviceRoot m_root; // first: the controller reads the machine information under it
    RecordingVideoModule m_video;
    ISensorController m_controller;
    u32 m_nSchemeSum;
    u32 m_nKeyValSum;
    std::vector<KeyVal> m_block; // (schemeSum + 1) arrays of the records, one piece
    std::vector<KeyVal*> m_schemes;
    std::vector<KeyVal> m_scratch;
};
