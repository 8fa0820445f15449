// The image-adjust gateway: every command to the layer, the user-action variant, and the
// video-stream notification.
#define SNS_UNIT "ISensorController.cpp"

#include "ISensorController.h"

#include <cstring>

#include "SensorDebug.h"

namespace {

// The lens commands, KEY_AUTO_FOCUS_MODE to KEY_LENS_RESET, that the host's zoom/focus lock holds back.
constexpr u32 kLockedLensCmdFirst = KEY_AUTO_FOCUS_MODE;
constexpr u32 kLockedLensCmdLast = KEY_LENS_RESET;

// The double-sensor thermal camera has one video channel for both sensors.
constexpr int kSharedVideoChannel = 1;

// Commands whose data is larger than one value: the command list, the sensor-check record and
// the 50-byte version text.
constexpr u32 kRecordCommands[] = {IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_SENSOR_CHECK, IA_CMD_CAMERA_VERSION};

// The first 32-bit word of a command's data, for the trace; the data may be a record or absent.
int32_t firstWord(const void* p_pVal)
{
    int32_t word = 0;
    if (p_pVal != nullptr)
        std::memcpy(&word, p_pVal, sizeof(word));
    return word;
}

} // namespace

bool ISensorController::isRecordCommand(u32 p_nCmd)
{
    for (u32 cmd : kRecordCommands) {
        if (cmd == p_nCmd)
            return true;
    }
    return false;
}

int ISensorController::doIaCmd(u32 p_nKey, u32 p_nDir, void* p_pVal)
{
    SNS_DBG("====================== cmd:%d dir:%d val:%d ======m_nCameraID=(%d)===============begin\n",
            static_cast<int>(p_nKey), static_cast<int>(p_nDir), firstWord(p_pVal), m_nCameraID);
    if (m_objZoomFocusParam.getLockZoomFocusEnable() && p_nKey >= kLockedLensCmdFirst &&
        p_nKey <= kLockedLensCmdLast)
        return SNS_SUCCESS;

    const int ret = ia_ioctrl_v2(m_nCameraID - 1, static_cast<ia_cmd_e>(p_nKey), static_cast<int>(p_nDir), p_pVal);
    SNS_DBG("====================== cmd:%d dir:%d val:%d =====================end\n", static_cast<int>(p_nKey),
            static_cast<int>(p_nDir), firstWord(p_pVal));
    return ret;
}

int ISensorController::doIaCmd_User(u32 p_nKey, u32 p_nDir, void* p_pVal)
{
    // One-shot actions are not replayed while a whole parameter set is being applied.
    if (testFlags(kUserCmdBlockMask)) {
        SNS_DBG("ignored auto focus once !!!\n");
        return SNS_SUCCESS;
    }
    return doIaCmd(p_nKey, p_nDir, p_pVal);
}

int ISensorController::notifyToVideo(int key, int value)
{
    if (m_pVideoStreamModule == nullptr)
        return SNS_SUCCESS;
    const int channel = m_objMachineInfo.getDeviceType() == DeviceType::THERMAL_DOUBLE_SENSOR_DEVICE
                            ? kSharedVideoChannel
                            : m_nCameraID;
    return m_pVideoStreamModule->notifySensorParam(channel, key, value);
}
