// Lens, iris and read-out operations: one or two commands straight through the gateway,
// without the lock and without touching the schemes.
#define SNS_UNIT "ISensorController.cpp"

#include "ISensorController.h"

#include <cstddef>
#include <cstring>
#include <iterator>

namespace {

// Commands sent here; where a table key carries the same command it names it.
constexpr u32 kCmdExposeMode = KEY_EXPOSE_MODE;
constexpr u32 kCmdIrisPosition = KEY_IRIS_POSITION;
constexpr u32 kCmdIrisUp = 83;   // the command of KEY_IRIS_UP
constexpr u32 kCmdIrisDown = 84; // the command of KEY_IRIS_DOWN
constexpr u32 kCmdIrSwitch = KEY_IR_SWITCH;
constexpr u32 kCmdWhiteSwitch = 168; // the command of KEY_WHITE_SWITCH
constexpr u32 kCmdWhiteMode = 169;   // the command of KEY_WHITE_MODE
constexpr u32 kCmdFocusMode = KEY_AUTO_FOCUS_MODE;
constexpr u32 kCmdFocusPosition = KEY_MF_POSITION;
constexpr u32 kCmdFocusNear = KEY_FOCUS_NEAR;
constexpr u32 kCmdFocusFar = KEY_FOCUS_FAR;
constexpr u32 kCmdZoomPosition = KEY_MZ_POSITION;
constexpr u32 kCmdZoomIn = KEY_ZOOM_IN;
constexpr u32 kCmdZoomOut = KEY_ZOOM_OUT;
constexpr u32 kCmdWdr = KEY_WDR_MODE;

// The iris moves only under exposure mode 3, the focus only under focus mode 1.
constexpr int32_t kIrisExposeMode = 3;
constexpr int32_t kFocusMoveMode = 1;
constexpr int32_t kOneStep = 1;

// Zoom motor positions of the optical zoom factors 1 to 16.
constexpr u32 kZoomPositions[] = {16384, 24576, 27264, 28672, 29056, 29440, 29728, 30016,
                                  30208, 30400, 30560, 30720, 30912, 31104, 31232, 31424};
constexpr size_t kZoomFactors = std::size(kZoomPositions);
// Ratios are thousandths of the zoom factor.
constexpr u32 kRatioPerFactor = 1000;

// Iris positions below the smallest are sent as the smallest; above the largest exact one,
// as fully open.
constexpr int kIrisSmallest = 256;
constexpr int kIrisLargestExact = 25600;
constexpr int kIrisFullyOpen = 1048576;

constexpr size_t kVersionBufferSize = 50;

bool sendValue(ISensorController& c, u32 cmd, int32_t value)
{
    return c.doIaCmd(cmd, IA_CMD_OPT_SET, &value) == SNS_SUCCESS;
}

template <typename T>
bool readValue(ISensorController& c, u32 cmd, T& value)
{
    static_assert(sizeof(T) == sizeof(u32), "the layer writes one 32-bit value");
    return c.doIaCmd(cmd, IA_CMD_OPT_GET, &value) == SNS_SUCCESS;
}

// Linear between the table's entries, rounded down; false above factor 16's entry.
bool zoomRatioOf(u32 position, u32& ratio)
{
    if (position <= kZoomPositions[0]) {
        ratio = kRatioPerFactor;
        return true;
    }
    for (size_t k = 0; k + 1 < kZoomFactors; ++k) {
        const u32 low = kZoomPositions[k];
        const u32 high = kZoomPositions[k + 1];
        if (low < position && position <= high) {
            const u32 upperFactor = static_cast<u32>(k + 2);
            ratio = upperFactor * kRatioPerFactor - ((high - position) * kRatioPerFactor) / (high - low);
            return true;
        }
    }
    return false;
}

int clampedIrisPosition(int position)
{
    if (position < kIrisSmallest)
        return kIrisSmallest;
    if (position > kIrisLargestExact)
        return kIrisFullyOpen;
    return position;
}

// The iris moves only when the exposure mode could be set first.
bool moveIris(ISensorController& c, u32 cmd, int32_t value)
{
    if (!sendValue(c, kCmdExposeMode, kIrisExposeMode))
        return false;
    return sendValue(c, cmd, value);
}

// The focus moves even when the focus mode could not be set.
bool moveFocus(ISensorController& c, u32 cmd)
{
    (void)sendValue(c, kCmdFocusMode, kFocusMoveMode);
    return sendValue(c, cmd, kOneStep);
}

} // namespace

bool ISensorController::focusFar() { return moveFocus(*this, kCmdFocusFar); }

bool ISensorController::focusNear() { return moveFocus(*this, kCmdFocusNear); }

bool ISensorController::irisUp() { return moveIris(*this, kCmdIrisUp, kOneStep); }

bool ISensorController::irisDown() { return moveIris(*this, kCmdIrisDown, kOneStep); }

bool ISensorController::zoomIn() { return sendValue(*this, kCmdZoomIn, kOneStep); }

bool ISensorController::zoomOut() { return sendValue(*this, kCmdZoomOut, kOneStep); }

bool ISensorController::setZoomValue(int p_nPosition) { return sendValue(*this, kCmdZoomPosition, p_nPosition); }

bool ISensorController::getZoomValue(int& p_nPosition, int& p_nRatio)
{
    if (!readValue(*this, kCmdZoomPosition, p_nPosition))
        return false;
    // Above factor 16 no interval holds the position and the ratio stays as passed.
    u32 ratio = 0;
    if (zoomRatioOf(static_cast<u32>(p_nPosition), ratio))
        p_nRatio = static_cast<int>(ratio);
    return true;
}

bool ISensorController::setFocusValue(int p_nPosition) { return sendValue(*this, kCmdFocusPosition, p_nPosition); }

bool ISensorController::getFocusValue(int& p_nPosition) { return readValue(*this, kCmdFocusPosition, p_nPosition); }

bool ISensorController::setFocusMode(int p_nMode) { return sendValue(*this, kCmdFocusMode, p_nMode); }

bool ISensorController::getFocusMode(int& p_nMode) { return readValue(*this, kCmdFocusMode, p_nMode); }

bool ISensorController::setPTZRunState(int p_nState) { return sendValue(*this, IA_CMD_PTZ_RUN_STATE, p_nState); }

bool ISensorController::getAFStatistic(u32& p_nStatistic)
{
    return readValue(*this, IA_CMD_AF_STATISTIC, p_nStatistic);
}

bool ISensorController::getWDR(int& p_nState) { return readValue(*this, kCmdWdr, p_nState); }

bool ISensorController::getIRSwitch(int& p_nState) { return readValue(*this, kCmdIrSwitch, p_nState); }

bool ISensorController::getWhiteSwitch(int& p_nState) { return readValue(*this, kCmdWhiteSwitch, p_nState); }

bool ISensorController::getWhiteMode(int& p_nMode) { return readValue(*this, kCmdWhiteMode, p_nMode); }

bool ISensorController::getIrisValue(int& p_nPosition) { return readValue(*this, kCmdIrisPosition, p_nPosition); }

bool ISensorController::setIrisValue(int p_nPosition)
{
    return moveIris(*this, kCmdIrisPosition, clampedIrisPosition(p_nPosition));
}

bool ISensorController::getCameraVerInf(std::string& p_strVersion)
{
    char szVersion[kVersionBufferSize] = {0};
    if (doIaCmd(IA_CMD_CAMERA_VERSION, IA_CMD_OPT_GET, szVersion) != SNS_SUCCESS)
        return false;
    // The layer may fill the buffer without a terminator.
    p_strVersion.assign(szVersion, strnlen(szVersion, sizeof(szVersion)));
    return true;
}
