// The library's keys that are also layer commands, held equal to the layer's vocabulary at
// compile time: the simulated processor and its picture answer the numbers the library sends.
#include <cstddef>
#include <iterator>

#include "IaCommands.h"
#include "ISensorController.h"

namespace {

struct KeyCommand {
    u32 key;
    u32 cmd;
};

constexpr KeyCommand kSharedNumbers[] = {
    {KEY_EXPOSE_MODE, iacmd::kExposureMode},
    {KEY_BRIGHTNESS, iacmd::kBrightness},
    {KEY_MAX_SHUTTER, iacmd::kMaxShutter},
    {KEY_FIX_SHUTTER, iacmd::kFixShutter},
    {KEY_IRIS_POSITION, iacmd::kIrisPosition},
    {KEY_WB_MODE, iacmd::kWbMode},
    {KEY_R_GAIN, iacmd::kRedGain},
    {KEY_B_GAIN, iacmd::kBlueGain},
    {KEY_SATURATION, iacmd::kSaturation},
    {KEY_CONTRAST, iacmd::kContrast},
    {KEY_SHARPNESS, iacmd::kSharpness},
    {KEY_MIRROR, iacmd::kMirror},
    {KEY_NONE_COLOR_MODE, iacmd::kPalette},
    {KEY_DN_MODE, iacmd::kDayNightMode},
    {KEY_DTN_THR, iacmd::kDayToNightThreshold},
    {KEY_NTD_THR, iacmd::kNightToDayThreshold},
    {KEY_DTN_H, iacmd::kDayToNightHour},
    {KEY_DTN_M, iacmd::kDayToNightMinute},
    {KEY_NTD_H, iacmd::kNightToDayHour},
    {KEY_NTD_M, iacmd::kNightToDayMinute},
    {KEY_DN_SENSITIVITY, iacmd::kDayNightSensitivity},
    {IA_CMD_DN_STATE, iacmd::kDayNightState},
    {KEY_IR_SWITCH, iacmd::kIrSwitch},
    {KEY_IR_MODE, iacmd::kIrMode},
    {KEY_IR_AUTO_STRG_NEAR, iacmd::kIrSmartStrength},
    {KEY_IR_MANUAL_STRG_NEAR, iacmd::kIrManualStrength},
    {KEY_2D_NR_SWITCH, iacmd::k2dNrSwitch},
    {KEY_2D_NR_MODE, iacmd::k2dNrMode},
    {KEY_2D_NR_STRG_A, iacmd::k2dNrAuto},
    {KEY_2D_NR_STRG_M, iacmd::k2dNrManual},
    {KEY_3D_NR_SWITCH, iacmd::k3dNrSwitch},
    {KEY_3D_NR_MODE, iacmd::k3dNrMode},
    {KEY_3D_NR_STRG_A, iacmd::k3dNrAuto},
    {KEY_3D_NR_STRG_M, iacmd::k3dNrManual},
    {KEY_WDR_MODE, iacmd::kWdrMode},
    {KEY_WDR_STRG, iacmd::kWdrStrength},
    {KEY_DEFLG_SWITCH, iacmd::kDefogSwitch},
    {KEY_DEFLG_STRG, iacmd::kDefogStrength},
    {KEY_AUTO_FOCUS_NEAR_LIMIT, iacmd::kAfNearLimit},
    {KEY_MF_POSITION, iacmd::kFocusPosition},
    {KEY_FOCUS_NEAR, iacmd::kFocusNear},
    {KEY_FOCUS_FAR, iacmd::kFocusFar},
    {KEY_MZ_POSITION, iacmd::kZoomPosition},
    {KEY_ZOOM_IN, iacmd::kZoomIn},
    {KEY_ZOOM_OUT, iacmd::kZoomOut},
    {IA_CMD_SENSOR_FPS, iacmd::kFrameRate},
    {IA_CMD_CAMERA_VERSION, iacmd::kVersion},
};

// The index of the first row whose two numbers differ; the row count when none does. A failed
// check shows the index.
constexpr size_t firstDiffering()
{
    for (size_t row = 0; row < std::size(kSharedNumbers); ++row) {
        if (kSharedNumbers[row].key != kSharedNumbers[row].cmd)
            return row;
    }
    return std::size(kSharedNumbers);
}

static_assert(firstDiffering() == std::size(kSharedNumbers),
              "a key of the library and the layer command of the same name differ");

} // namespace
