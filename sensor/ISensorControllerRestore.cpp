// Going back: one stored key to the layer again, the current scheme to its file, everything to factory.
#define SNS_UNIT "ISensorController.cpp"

#include "ISensorController.h"

#include "LockTurnstile.h"
#include "SensorDebug.h"
#include "SensorFile.h"
#include "StringHandler.h"

namespace {

constexpr size_t kSchemeFileNameSize = 256;
constexpr int kShellTimeoutSeconds = 30;
// Above this debug level a reset takes the module configuration from the device's files.
constexpr int32_t kDebugConfigLevel = 5;

// The lens and iris operations switch these modes directly; restoreAeMode puts them back.
constexpr int kAeModeKeys[] = {KEY_EXPOSE_MODE, KEY_AUTO_FOCUS_MODE};

ModuleConfigure moduleConfigureOf(const ModuleConfig& p_stConfig)
{
    ModuleConfigure objConfigure;
    objConfigure.setModuleId(p_stConfig.nModuleId);
    objConfigure.setParameters(p_stConfig.szParameters);
    objConfigure.setDetail(p_stConfig.szDetail);
    return objConfigure;
}

// The first module configuration that the device's file holds for this machine; p_objConfigure
// keeps what it had when there is none.
void readDeviceModuleConfigure(ModuleConfigure& p_objConfigure)
{
    MachineInfo objMachineInfo;
    SystemInfoParser::parseMachineInfo(sensorDevicePath(kMachineInfoFile).c_str(), objMachineInfo);
    std::vector<ModuleConfigure> modules;
    ModuleConfigureParser::parse(sensorDevicePath(kModuleConfigFile).c_str(), objMachineInfo.getHardwareModel(),
                                 objMachineInfo.getHardwareCode(), modules);
    if (!modules.empty())
        p_objConfigure = modules.front();
}

} // namespace

int ISensorController::restore(int p_nKey)
{
    LockTurnstile::HostTurn lock(*m_pLockTurnstile, m_objMutex, __FILE__, __LINE__);
    SNS_DBG("p_nKey(%d)\n", p_nKey);
    int nPos = -1;
    if (hasSchemeArray(m_nCurScheme)) {
        KeyVal* pScheme = m_ppUserKeyVal[m_nCurScheme];
        for (u32 i = 0; i < m_nKeyValSum && nPos == -1; ++i) {
            if (pScheme[i].key == static_cast<u32>(p_nKey))
                nPos = static_cast<int>(i);
        }
    }
    if (!SNS_CHECK_MSG(-1 != nPos, "restore key(%d) failed! make sure it is sensor ui key \n", p_nKey))
        return -1;
    // The scheme's own record: a handler that rewrites its value rewrites the stored value.
    return setParameters(&m_ppUserKeyVal[m_nCurScheme][nPos], 1, false);
}

bool ISensorController::restoreAeMode()
{
    for (int key : kAeModeKeys) {
        if (restore(key) != SNS_SUCCESS)
            return false;
    }
    return true;
}

bool ISensorController::resetToLastParameters()
{
    LockTurnstile::HostTurn lock(*m_pLockTurnstile, m_objMutex, __FILE__, __LINE__);
    SNS_DBG("\n");
    // The factory set has no file, and before the first switch there is nothing to go back to.
    if (static_cast<u32>(m_nCurScheme) >= m_stSysConf.nSchemeSum)
        return true;

    char szTmp[kSchemeFileNameSize] = {0};
    sensorSchemeFileName(m_nCameraID, m_nCurScheme, szTmp, sizeof(szTmp));
    setFlags(resetting_flag);
    if (!SNS_CHECK_MSG(SNS_SUCCESS == keyValFromFile(szTmp, m_pstKeyValTmp, m_nKeyValSum),
                       "szTmp(%s), m_nKeyValSum(%d)\n", szTmp, m_nKeyValSum)) {
        clearFlags(resetting_flag);
        return false;
    }
    const int ret = setParameters(m_pstKeyValTmp, m_nKeyValSum, true);
    clearFlags(resetting_flag);
    return ret == SNS_SUCCESS;
}

bool ISensorController::resetParameters()
{
    LockTurnstile::HostTurn lock(*m_pLockTurnstile, m_objMutex, __FILE__, __LINE__);
    SNS_DBG("resetting\n");
    setFlags(defaulting_flag);
    switch_to(static_cast<int>(m_stSysConf.nSchemeSum), false);
    sy_system(sensorRemovalCommand().c_str(), kShellTimeoutSeconds);

    // Taken before uinit releases the configuration record.
    ModuleConfigure objConfigure = moduleConfigureOf(m_stSysConf.moduleConfig);
    uinit();
    if (g_nDebugLevel.load() > kDebugConfigLevel)
        readDeviceModuleConfigure(objConfigure);
    // uinit and init take no lock, so holding it across them is sound; init's own worker cycle
    // sees defaulting_flag and neither waits nor switches.
    init(objConfigure);

    m_nCurScheme = 0;
    clearFlags(defaulting_flag);
    return true;
}
