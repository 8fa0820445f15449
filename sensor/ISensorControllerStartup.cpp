// Start-up and shut-down: init builds the scheme arrays, files, table and worker; uinit releases them.
#define SNS_UNIT "ISensorController.cpp"

#include "ISensorController.h"

#include <cstring>
#include <unistd.h>

#include "LockTurnstile.h"
#include "SensorDebug.h"
#include "SensorFile.h"
#include "StringHandler.h"

namespace {

// Size in bytes including the terminator; loadSchemeFile hands it on as sizeof the buffer.
constexpr size_t kSchemeFileNameSize = 256;
constexpr int kShellTimeoutSeconds = 30;

constexpr int32_t kAutomaticParamMode = 1;
constexpr u32 kLprScheme = 1;
// Values of KEY_SCHEME_MODE in scheme 0. loadSchemeFile turns 1 into m_bSchemeByTime and 2 into
// m_bSchemeByDN; any other value, such as 0, clears both.
constexpr int32_t kNoSchemeRule = 0;
constexpr int32_t kSchemeRuleByTime = 1;
constexpr int32_t kSchemeRuleByDN = 2;

// Without either marker a plate-recognition machine runs the plate-recognition schemes.
constexpr const char* kInfraredMarkers[] = {"(isInfrared=0)", "(isInfrared=1)"};

// The night values of a newly created plate-recognition scheme 1.
struct NightValue {
    u32 key;
    int32_t value;
};
constexpr NightValue kLprNightValues[] = {
    {KEY_DN_MODE, 0}, {KEY_MAX_SHUTTER, 18}, {KEY_METER_AREA, 1}, {KEY_IR_MODE, 2}, {KEY_IR_MANUAL_STRG_NEAR, 40},
};

// Streams at these rates leave no room for wide dynamic range.
constexpr int kWdrBlockingFrameRates[] = {50, 60};
// "beaway" is not offered on these models for a small stream of this encoder.
constexpr const char* kBeawayBlockingModels[] = {"Hi3516AV200", "Hi3516AV200Thermal"};
constexpr int kBeawayBlockingEncoder = 1;
// Inclusive limit: a height of 255 still blocks the setting, 256 does not.
constexpr int kBeawayBlockingMaxHeight = 255;

// Rates are compared exactly, so 50 and 60 block while 59 does not.
bool blocksWdr(const AVStreamParam& p_objStream)
{
    for (int rate : kWdrBlockingFrameRates) {
        if (p_objStream.getFrameRate() == rate)
            return true;
    }
    return false;
}

bool isBeawayBlockingModel(const std::string& p_strModel)
{
    for (const char* model : kBeawayBlockingModels) {
        if (p_strModel == model)
            return true;
    }
    return false;
}

bool blocksBeaway(const AVStreamParam& p_objStream)
{
    return p_objStream.getVideoEncoderType() == kBeawayBlockingEncoder &&
           p_objStream.getVideoHeight() <= kBeawayBlockingMaxHeight;
}

bool fileExists(const char* p_szPath) { return access(p_szPath, F_OK) == 0; }

} // namespace

// The steps depend on each other: the configuration gives the scheme count, the arrays need that
// count, and the files are loaded into the arrays. Only then can a scheme be applied and the
// worker started.
bool ISensorController::init(const ModuleConfigure& p_objModuleConfigure)
{
    setFlags(initing_flag);
    clearFlags(inited_flag);

    SNS_CHECK_TEXT(SNS_SUCCESS == initSysConf(m_nCameraID, p_objModuleConfigure, &m_stSysConf),
                   "SNS_SUCCESS == initSysConf(m_nCameraID,p_objModuleConfigure, &m_stSysConf)");
    allocateSchemeArrays();
    // Must come before the loading loop, which creates again whatever files the check has removed.
    checkLayoutVersion();

    // Kept to the end of init: the stream rules below read its hardware model.
    MachineInfo objMachineInfo;
    SystemInfoParser::parseMachineInfo(sensorDevicePath(kMachineInfoFile).c_str(), objMachineInfo);
    // Sets m_bLPRMode, which decides the contents of scheme files created in the loop below.
    detectLprMode(objMachineInfo);
    for (u32 i = 0; i < m_stSysConf.nSchemeSum; ++i)
        loadSchemeFile(i);
    SNS_CHECK_MSG(SNS_SUCCESS == setVersion(m_nVersion), "m_nVersion(%d)\n", m_nVersion);

    buildKeyCmdMap();
    m_pstKeyValTmp = new KeyVal[m_nKeyValSum]();
    // With a rule in force, scheme 0 is not applied here; the choice is left to runSchemeRules.
    if (!m_bSchemeByDN && !m_bSchemeByTime)
        switch_to(0, false);
    // One cycle on this thread, without the lock: init runs before the host's other operations,
    // or inside resetParameters, which already holds it.
    waitForNextCycle();
    runSchemeRules();
    m_pLockTurnstile->open();
    SNS_CHECK(m_pSensorThread->start());

    decideOfferedSettings(objMachineInfo);
    clearFlags(initing_flag);
    setFlags(inited_flag);
    SNS_DBG("ISensorController::initSensor  success\n");
    return true;
}

// Reads the factory set into a temporary array, because the record count is known only after
// getFctData. One block then holds all schemes plus the factory set. With 4 schemes of 100 records
// it has 500 records: scheme 2 starts at 200, the factory set at 400.
void ISensorController::allocateSchemeArrays()
{
    SNS_REPORT_AS("init", "bool ISensorController::init(const ModuleConfigure&)");
    // getFctData stops at the capacity, so every scheme array also fits the LPR copy.
    const u32 nCapacity = m_nKeyCmdNum;
    KeyVal* pFirstFactory = new KeyVal[nCapacity]();
    m_pFctKeyVal = pFirstFactory;
    m_pstKeyValLPR = new KeyVal[nCapacity]();
    SNS_CHECK_TEXT_MSG(SNS_SUCCESS == getFctData(m_nCameraID, m_stSysConf.szUIStyle, m_pFctKeyVal, &m_nKeyValSum,
                                                 m_bShowWDRFalg, nCapacity),
                       "SNS_SUCCESS == getFctData(m_nCameraID,m_stSysConf.szUIStyle, m_pFctKeyVal, "
                       "&m_nKeyValSum,m_bShowWDRFalg)",
                       "m_nKeyValSum(%d)\n", m_nKeyValSum);

    const u32 nSchemeArrays = m_stSysConf.nSchemeSum + 1;
    KeyVal* pBlock = new KeyVal[nSchemeArrays * m_nKeyValSum]();
    m_ppUserKeyVal = new KeyVal*[nSchemeArrays];
    for (u32 i = 0; i < nSchemeArrays; ++i)
        m_ppUserKeyVal[i] = pBlock + i * m_nKeyValSum;
    SNS_DBG("m_nKeyCmdNum(%d), m_nKeyValNum(%d)\n", m_nKeyCmdNum, m_nKeyValSum);

    std::memcpy(m_ppUserKeyVal[m_stSysConf.nSchemeSum], pFirstFactory, m_nKeyValSum * sizeof(KeyVal));
    delete[] pFirstFactory;
    // From here the factory pointer is an alias into the block, so it must not be deleted
    // separately.
    m_pFctKeyVal = m_ppUserKeyVal[m_stSysConf.nSchemeSum];
}

// Both an unreadable version and a different one lead to removal: a stored 3 against an m_nVersion
// of 4 clears the files, equal numbers leave them alone.
void ISensorController::checkLayoutVersion()
{
    SNS_REPORT_AS("init", "bool ISensorController::init(const ModuleConfigure&)");
    u32 v = 0;
    if (getVersion(&v) == SNS_SUCCESS && v == m_nVersion)
        return;
    SNS_WARN("check the sensor version,   local(%u) --> libtarvix.so(%u), source the cmd: rm -rf "
             "/mnt/mtd/code/config*/sensor*\n",
             v, m_nVersion);
    // Scheme files of another layout would be misread: all of them (both channels) are rebuilt.
    sy_system(sensorRemovalCommand().c_str(), kShellTimeoutSeconds);
}

void ISensorController::detectLprMode(const MachineInfo& p_objMachineInfo)
{
    DeviceType objDeviceType;
    objDeviceType.setDeviceTypeId(p_objMachineInfo.getDeviceType());
    if (objDeviceType.getDeviceTypeId() != DeviceType::LPR)
        return;
    for (const char* marker : kInfraredMarkers) {
        // One marker anywhere in the detail text is enough to keep the ordinary schemes.
        if (std::strstr(m_stSysConf.moduleConfig.szDetail, marker) != nullptr)
            return;
    }
    m_bLPRMode = true;
}

// Creates the scheme's file if it is missing, then fills the scheme's array by reading the file
// back, so new and existing files take the same path.
void ISensorController::loadSchemeFile(u32 p_nScheme)
{
    const u32 nFactory = m_stSysConf.nSchemeSum;
    char szFileName[kSchemeFileNameSize] = {0};
    sensorSchemeFileName(m_nCameraID, static_cast<int>(p_nScheme), szFileName, sizeof(szFileName));

    if (!fileExists(szFileName)) {
        if (m_bLPRMode && p_nScheme == kLprScheme) {
            // Worked on in a separate copy, so the night values do not leak into the factory set
            // that other schemes start from.
            std::memcpy(m_pstKeyValLPR, m_pFctKeyVal, m_nKeyValSum * sizeof(KeyVal));
            for (const NightValue& night : kLprNightValues)
                setFirstValue(m_pstKeyValLPR, m_nKeyValSum, night.key, night.value);
            keyValToFile(szFileName, m_pstKeyValLPR, m_nKeyValSum);
        } else {
            // Changes the factory array itself before it is written. Schemes load in ascending
            // order, so files created later in the same loop carry this rule as well.
            if (!m_bLPRMode && p_nScheme == 0)
                setKeyValToCache(nFactory, KEY_SCHEME_MODE, kNoSchemeRule, true);
            keyValToFile(szFileName, m_pFctKeyVal, m_nKeyValSum);
        }
    }
    // Factory values first, so records that a short or unreadable file leaves out are defined.
    std::memcpy(m_ppUserKeyVal[p_nScheme], m_pFctKeyVal, m_nKeyValSum * sizeof(KeyVal));
    keyValFromFile(szFileName, m_ppUserKeyVal[p_nScheme], m_nKeyValSum);

    u32 v = 0;
    // Scheme 0 alone decides the rule for the whole controller. If the key is not found, both
    // flags keep their earlier values.
    if (p_nScheme == 0 && getKeyValFromCache(0, KEY_SCHEME_MODE, v) != -1) {
        m_bSchemeByTime = static_cast<int32_t>(v) == kSchemeRuleByTime;
        m_bSchemeByDN = static_cast<int32_t>(v) == kSchemeRuleByDN;
    }
}

void ISensorController::decideOfferedSettings(const MachineInfo& p_objMachineInfo)
{
    m_bShowWDRFalg = true;
    setshowBeawayFalg(true);
    if (m_pVideoStreamModule == nullptr)
        return;
    std::vector<AVStreamParam> streams;
    m_pVideoStreamModule->getStreamParams(streams);
    const bool bBeawayModel = isBeawayBlockingModel(p_objMachineInfo.getHardwareModel());
    // No early exit: the two settings are blocked independently, and a later stream may still rule
    // out the other one.
    for (const AVStreamParam& stream : streams) {
        if (blocksWdr(stream))
            m_bShowWDRFalg = false;
        if (bBeawayModel && blocksBeaway(stream))
            setshowBeawayFalg(false);
    }
}

// Reverses init. The worker is stopped before the arrays go, and clearing inited_flag at the end
// makes a repeated call return at once.
void ISensorController::uinit()
{
    if (!testFlags(inited_flag))
        return;
    setFlags(uniniting_flag);
    m_pLockTurnstile->close();
    SNS_CHECK(m_pSensorThread->stop());
    releaseArrays();
    uinitSysConf(&m_stSysConf);

    m_nParamMode = kAutomaticParamMode;
    // Cast to unsigned, -1 is larger than any valid scheme number, so flush and
    // resetToLastParameters return early until a scheme is applied again.
    m_nLastScheme = m_nCurScheme = -1;
    m_nKeyValSum = 0;
    clearFlags(uniniting_flag | inited_flag);
}

void ISensorController::releaseArrays()
{
    delete[] m_pstKeyValTmp;
    delete[] m_pKeyCmdMap;
    // Element 0 can only be read while the pointer table exists, so the block is freed before the
    // table.
    if (m_ppUserKeyVal != nullptr)
        delete[] m_ppUserKeyVal[0]; // the per-scheme block starts at scheme 0's array
    delete[] m_ppUserKeyVal;
    delete[] m_pstKeyValLPR;
    // Cleared because buildKeyCmdMap deletes m_pKeyCmdMap on the next init, and hasSchemeArray
    // takes a null table to mean that no scheme exists.
    m_pstKeyValTmp = nullptr;
    m_pKeyCmdMap = nullptr;
    m_ppUserKeyVal = nullptr;
    m_pstKeyValLPR = nullptr;
    m_pFctKeyVal = nullptr;
}
