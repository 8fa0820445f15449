// Reading parameters: single values, id lists, the whole scheme, ranges, status and sensor checks.
#define SNS_UNIT "ISensorController.cpp"

#include "ISensorController.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "LockTurnstile.h"
#include "SensorDebug.h"

namespace {


// Infrared settings the scheme does not hold are answered "unset" rather than asked of the layer.
constexpr u32 kUnsetInfraredKeys[] = {
    KEY_IR_SWITCH, KEY_IR_MODE, KEY_IR_MANUAL_STRG_NEAR, KEY_IR_MANUAL_STRG_MEDIUM, KEY_IR_MANUAL_STRG_FAR,
};
constexpr int kUnsetValue = -1;

// The dynamic parameters whose allowed values are served to the host.
constexpr u32 kRangeKeys[] = {KEY_MAX_SHUTTER, KEY_FIX_SHUTTER, KEY_IRIS_POSITION, KEY_AUTO_FOCUS_NEAR_LIMIT};
constexpr s32 kRangeListed = 0; // attr_type: the allowed values are listed in item

// A sensor check carries three numbers; the second, when 2, asks for a read.
constexpr size_t kSensorCheckItems = 3;
constexpr s32 kSensorCheckRead = 2;

template <size_t N>
bool isOneOf(const u32 (&p_aKeys)[N], u32 p_nKey)
{
    return std::find(std::begin(p_aKeys), std::end(p_aKeys), p_nKey) != std::end(p_aKeys);
}

void appendPair(std::string& p_strOut, int p_nKey, int p_nValue)
{
    KeyVal kv{static_cast<u32>(p_nKey), p_nValue};
    keyval_st2str(p_strOut, &kv, 1);
}

// Allowed values as decimals separated by single spaces, appended to p_strOut.
void appendRange(std::string& p_strOut, const ia_dynamic_params_attr_st& p_stRange)
{
    const u32 nItems = std::min<u32>(p_stRange.items_cnt, IA_DYNAMIC_ITEMS_MAX);
    for (u32 j = 0; j < nItems; ++j) {
        if (j > 0)
            p_strOut += ' ';
        p_strOut += std::to_string(p_stRange.item[j]);
    }
}

} // namespace

bool ISensorController::getParameter(int p_nKey, int& p_nVal)
{
    LockTurnstile::HostTurn lock(*m_pLockTurnstile, m_objMutex, __FILE__, __LINE__);
    SNS_DBG("p_nKey(%d)\n", p_nKey);
    u32 v = static_cast<u32>(kUnsetValue);
    if (getKeyValFromCache(m_nCurScheme, p_nKey, v) != -1) {
        p_nVal = static_cast<int>(v);
        return true;
    }
    if (isOneOf(kUnsetInfraredKeys, p_nKey)) {
        p_nVal = kUnsetValue;
        return true;
    }
    // The key is asked as a command with room for one value only.
    if (!SNS_CHECK_MSG(!isRecordCommand(static_cast<u32>(p_nKey)), "get key(%d) val from 2a err", p_nKey))
        return false;
    return SNS_CHECK_MSG(SNS_SUCCESS == doIaCmd(p_nKey, IA_CMD_OPT_GET, &p_nVal), "get key(%d) val from 2a err", p_nKey);
}

bool ISensorController::getParameters(const std::string& p_strIds, std::string& out_Parameters)
{
    std::vector<std::string> items;
    if (!parseSensorParameter(p_strIds, items)) {
        std::printf("%s%d getParameters fail p_strIds = %s \n", SNS_UNIT, __LINE__, p_strIds.c_str());
        return false;
    }
    out_Parameters.clear();
    int v = 0;
    for (const std::string& item : items) {
        const int key = sensorDecimal(item.c_str());
        if (getParameter(key, v))
            appendPair(out_Parameters, key, v);
    }
    std::printf("@@ out_Parameters = %s @@\n", out_Parameters.c_str());
    return true;
}

bool ISensorController::getAllParameters(std::string& out)
{
    LockTurnstile::HostTurn lock(*m_pLockTurnstile, m_objMutex, __FILE__, __LINE__);
    // Before the first switch there is no current scheme: nothing to give.
    if (!hasSchemeArray(m_nCurScheme))
        return true;
    SNS_CHECK_TEXT_MSG(SNS_SUCCESS == keyval_correct(m_nCameraID - 1, m_ppUserKeyVal[m_nCurScheme], m_nKeyValSum),
                       "SNS_SUCCESS == keyval_correct(m_nCameraID-1,m_ppUserKeyVal[m_nCurScheme], m_nKeyValSum)",
                       "m_nCurScheme(%d) m_nKeyValSum(%d)\n", m_nCurScheme, m_nKeyValSum);
    keyval_st2str(out, m_ppUserKeyVal[m_nCurScheme], m_nKeyValSum);
    SNS_DBG("current scheme: %d\n%s\n", m_nCurScheme, out.c_str());
    return true;
}

bool ISensorController::getSensorParamRange(int p_nCmd, int& p_nDefault, std::string& strParamRange)
{
    ia_dynamic_params_cmds_st dnaCmdList{};
    if (!SNS_CHECK_TEXT(SNS_SUCCESS == ia_ioctrl_v2(m_nCameraID - 1, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET,
                                                    &dnaCmdList),
                        "SNS_SUCCESS == ia_ioctrl_v2(m_nCameraID-1, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, "
                        "(void*)(&dnaCmdList))"))
        dnaCmdList = ia_dynamic_params_cmds_st{};
    const u32 nCmds = std::min<u32>(dnaCmdList.cmd_cnt, IA_DYNAMIC_CMDS_MAX);
    const u32* pBegin = dnaCmdList.cmd_list;
    const u32* pEnd = pBegin + nCmds;
    const bool bListed = std::find(pBegin, pEnd, static_cast<u32>(p_nCmd)) != pEnd;
    if (!bListed || !isOneOf(kRangeKeys, p_nCmd))
        return false;

    // Cleared first: the zoom/focus lock can hold the query back without filling the record.
    ia_dynamic_params_attr_st stDynamicParam{};
    SNS_CHECK_TEXT(SNS_SUCCESS == doIaCmd(p_nCmd, IA_CMD_OPT_GET_PARAM_RNAGE, &stDynamicParam),
                   "SNS_SUCCESS == doIaCmd(p_nCmd, IA_CMD_OPT_GET_PARAM_RNAGE, (void*)(&stDynamicParam))");
    if (stDynamicParam.attr_type != kRangeListed)
        return true;
    p_nDefault = stDynamicParam.default_value;
    appendRange(strParamRange, stDynamicParam);
    std::printf("cmd=%d DefaltParam=%d strParamRange=%s\n", p_nCmd, p_nDefault, strParamRange.c_str());
    return true;
}

bool ISensorController::getCmdExecStatus(int p_nCmd, int& p_nStatus)
{
    if (doIaCmd(p_nCmd, IA_CMD_OPT_GET_EXEC_STATUS, &p_nStatus) != SNS_SUCCESS)
        return false;
    SNS_DBG("=================  get exec status cmd(0x%x)       value(%d)   ======================\n", p_nCmd,
            p_nStatus);
    return true;
}

int ISensorController::SensorCheck(std::string& p_strIds)
{
    std::vector<std::string> items;
    // A request that cannot be read is refused: it must not look like the layer's success.
    if (!parseSensorParameter(p_strIds, items) || items.size() < kSensorCheckItems) {
        std::printf("%s%d getParameters fail p_strIds = %s \n", SNS_UNIT, __LINE__, p_strIds.c_str());
        return -1;
    }
    sensor_check_st stCheck{sensorDecimal(items[0].c_str()), sensorDecimal(items[1].c_str()), sensorDecimal(items[2].c_str()), 0};
    const bool bRead = stCheck.b == kSensorCheckRead;
    const int r = ia_ioctrl_v2(m_nCameraID - 1, IA_CMD_SENSOR_CHECK, bRead ? IA_CMD_OPT_GET : IA_CMD_OPT_SET, &stCheck);
    if (bRead)
        p_strIds = std::to_string(stCheck.answer);
    return r;
}

bool ISensorController::getBeaway(int& v) { return getParameter(KEY_BEAWAY, v); }

bool ISensorController::getMirrorValue(int& v) { return getParameter(KEY_MIRROR, v); }
