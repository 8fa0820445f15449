// The image-adjust layer's command numbers, declared once for everything of ours that speaks to
// the layer or plays it: the simulated processor, its picture and the host program. The
// library keeps its own key constants; where a key is also a command, a compile-time check
// beside the host program's core holds the two equal.
#pragma once

#include "ia_ioctrl.h"

namespace iacmd {

// Exposure and picture.
constexpr u32 kExposureMode = 16;
constexpr u32 kBrightness = 34;
constexpr u32 kMaxShutter = 49;
constexpr u32 kFixShutter = 50;
constexpr u32 kIrisPosition = 82;
constexpr u32 kWbMode = 768;
constexpr u32 kRedGain = 770;
constexpr u32 kBlueGain = 771;
constexpr u32 kSaturation = 2337;
constexpr u32 kContrast = 2353;
constexpr u32 kSharpness = 2321;
constexpr u32 kMirror = IA_CMD_UI_MIRROR;
constexpr u32 kPalette = 8201;

// Day and night: the mode, the thresholds and times (each sent as one record), and the state
// the sensor sees (0 day).
constexpr u32 kDayNightMode = 144;
constexpr u32 kDayToNightThreshold = 145;
constexpr u32 kNightToDayThreshold = 146;
constexpr u32 kDayToNightHour = 149;
constexpr u32 kDayToNightMinute = 150;
constexpr u32 kNightToDayHour = 151;
constexpr u32 kNightToDayMinute = 152;
constexpr u32 kDayNightState = 153;
constexpr u32 kDayNightSensitivity = 154;

// Infrared light.
constexpr u32 kIrSwitch = 160;
constexpr u32 kIrMode = 161;
constexpr u32 kIrSmartStrength = 162;
constexpr u32 kIrManualStrength = 163;

// Noise reduction, wide dynamic range, defog.
constexpr u32 k2dNrSwitch = 2304;
constexpr u32 k2dNrMode = 2305;
constexpr u32 k2dNrAuto = 2306;
constexpr u32 k2dNrManual = 2307;
constexpr u32 k3dNrSwitch = 2308;
constexpr u32 k3dNrMode = 2309;
constexpr u32 k3dNrAuto = 2312;
constexpr u32 k3dNrManual = 2313;
constexpr u32 kWdrMode = 2368;
constexpr u32 kWdrStrength = 2369;
constexpr u32 kDefogSwitch = 2400;
constexpr u32 kDefogStrength = 2401;

// Lens: the auto-focus near limit, the focus and zoom motors' positions and their steps.
constexpr u32 kAfNearLimit = 1537;
constexpr u32 kFocusPosition = 1552;
constexpr u32 kFocusNear = 1553;
constexpr u32 kFocusFar = 1554;
constexpr u32 kZoomPosition = 1568;
constexpr u32 kZoomIn = 1569;
constexpr u32 kZoomOut = 1570;

// The sensor's frame rate and the camera's version text.
constexpr u32 kFrameRate = 2464;
constexpr u32 kVersion = 2496;

} // namespace iacmd
