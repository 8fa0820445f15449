// The parameter cache of the schemes, the id list, and applying parameters.
#define SNS_UNIT "ISensorController.cpp"

#include "ISensorController.h"

#include <cstdio>

#include "LockTurnstile.h"
#include "SensorDebug.h"
#include "StringHandler.h"

namespace {

constexpr int kNoRecord = -1;
constexpr int kSchemeRefused = -2;

constexpr int32_t kThermalCamera = 2;
// In day/night mode scheme 0 is the day scheme and scheme 1 the night scheme.
constexpr int32_t kDayScheme = 0;
constexpr u32 kNightScheme = 1;

// A failing record of key 0 cannot be reported as its negated key, which would read as success.
constexpr int kKeyZeroFailed = -1;

// A key naming a record command of the layer fails like a refused command.
constexpr int kRecordCommandRefused = -1;

// Handler results that are worth an error message.
constexpr int kReportedFailures[] = {-1, -4, -5};

constexpr char kIdListOpen = '(';
constexpr char kIdListClose = ')';
constexpr char kIdListSeparator[] = ",";
// The closing parenthesis of an id list leaves room for at least one character of content.
constexpr size_t kIdListFirstClose = 2;

// What setParameters does with a key before, or instead of, its table row.
enum class Route {
    StoreOnly,        // recorded, never applied
    SchemeMode,       // the scheme-mode rule while scheme 0 is current, then recorded
    ThermalMirror,    // camera 2: doMirror directly
    ThermalAntiShake, // camera 2: doDIS directly
    ThermalVideoOnly, // camera 2: only the video-stream module hears of it
    DayNight,         // day/night mode: changed in scheme 0 for both day and night
};

struct KeyRoute {
    u32 key;
    Route route;
};

constexpr KeyRoute kKeyRoutes[] = {
    {KEY_EMPTY1, Route::StoreOnly},
    {KEY_EMPTY2, Route::StoreOnly},
    {KEY_SCHEME_START_HOUR, Route::StoreOnly},
    {KEY_SCHEME_START_MIN, Route::StoreOnly},
    {KEY_SCHEME_END_HOUR, Route::StoreOnly},
    {KEY_SCHEME_END_MIN, Route::StoreOnly},
    {KEY_SCHEME_MODE, Route::SchemeMode},
    {KEY_MIRROR, Route::ThermalMirror},
    {KEY_ANTI_SHAKE_SWITCH, Route::ThermalAntiShake},
    {KEY_NONE_COLOR_MODE, Route::ThermalVideoOnly},
    {KEY_TEMPERATURE_STRIP_SWITCH, Route::ThermalVideoOnly},
    {KEY_DN_MODE, Route::DayNight},
    {KEY_DTN_THR, Route::DayNight},
    {KEY_NTD_THR, Route::DayNight},
    {KEY_DTN_H, Route::DayNight},
    {KEY_DTN_M, Route::DayNight},
    {KEY_NTD_H, Route::DayNight},
    {KEY_NTD_M, Route::DayNight},
};

// False for keys that go straight through the table.
bool routeOf(u32 key, Route& route)
{
    for (const KeyRoute& row : kKeyRoutes) {
        if (row.key == key) {
            route = row.route;
            return true;
        }
    }
    return false;
}

// The values of KEY_SCHEME_MODE and the switching each one turns on.
struct SchemeModeRule {
    int32_t mode;
    bool byTime;
    bool byDN;
};

constexpr SchemeModeRule kFixedSchemes = {0, false, false};
constexpr SchemeModeRule kSchemeModeRules[] = {
    {1, true, false}, // time schedule
    {2, false, true}, // day/night state
};

// Any other value is the fixed mode.
const SchemeModeRule& schemeModeRule(int32_t value)
{
    for (const SchemeModeRule& rule : kSchemeModeRules) {
        if (rule.mode == value)
            return rule;
    }
    return kFixedSchemes;
}

// A key that the table lacks goes to the layer as the command of the same number.
constexpr keycmd kPlainCommandRow = {0, 0, &ISensorController::doIaCmd, "unknow key", "ISensorController::doIaCmd"};

bool isReportedFailure(int ret)
{
    for (int failure : kReportedFailures) {
        if (ret == failure)
            return true;
    }
    return false;
}

// The negated key, computed without overflow for keys above INT32_MAX.
int failedKeyResult(u32 key) { return key == 0 ? kKeyZeroFailed : static_cast<int>(0u - key); }

// Index of the first record with the key; records may be absent.
int findRecord(const KeyVal* records, u32 count, u32 key)
{
    for (u32 i = 0; records != nullptr && i < count; ++i) {
        if (records[i].key == key)
            return static_cast<int>(i);
    }
    return kNoRecord;
}

} // namespace

int ISensorController::setKeyValToCache(u32 scheme, u32 key, u32 value, bool force)
{
    // Unforced writes reach the user schemes only; forced ones also the factory array, nothing beyond.
    const u32 nSchemeSum = m_stSysConf.nSchemeSum;
    if (m_ppUserKeyVal == nullptr || scheme > nSchemeSum || (!force && scheme == nSchemeSum))
        return kSchemeRefused;
    const int index = findRecord(m_ppUserKeyVal[scheme], m_nKeyValSum, key);
    if (index != kNoRecord)
        m_ppUserKeyVal[scheme][index].value = static_cast<int32_t>(value);
    return index;
}

int ISensorController::getKeyValFromCache(u32 scheme, u32 key, u32& value)
{
    if (scheme > m_stSysConf.nSchemeSum) {
        SNS_PRINT("can not find val, invalid sheme(%d) \n", static_cast<int>(scheme));
        return kNoRecord;
    }
    if (m_ppUserKeyVal == nullptr)
        return kNoRecord;
    const int index = findRecord(m_ppUserKeyVal[scheme], m_nKeyValSum, key);
    if (index != kNoRecord)
        value = static_cast<u32>(m_ppUserKeyVal[scheme][index].value);
    return index;
}

bool ISensorController::isKeyValSame(const KeyVal& kv)
{
    // A switch compares with the scheme it leaves, so it applies only what differs.
    const int32_t scheme = testFlags(switching_flag) ? m_nLastScheme : m_nCurScheme;
    u32 cached = 0;
    if (getKeyValFromCache(static_cast<u32>(scheme), kv.key, cached) == kNoRecord)
        return false;
    return static_cast<u32>(kv.value) == cached;
}

u32 ISensorController::currentSchemeValue(u32 p_nKey)
{
    u32 value = 0;
    getKeyValFromCache(static_cast<u32>(m_nCurScheme), p_nKey, value);
    return value;
}

bool ISensorController::parseSensorParameter(const std::string& text, std::vector<std::string>& items)
{
    if (text.empty() || text.front() != kIdListOpen)
        return false;
    const size_t close = text.find(kIdListClose);
    if (close == std::string::npos || close != text.size() - 1 || close < kIdListFirstClose)
        return false;
    StringHandler::split(text.substr(1, close - 1), items, kIdListSeparator);
    return !items.empty();
}

bool ISensorController::routeRecord(KeyVal& p_stKeyVal)
{
    Route route;
    if (!routeOf(p_stKeyVal.key, route))
        return true;
    const bool thermal = m_nCameraID == kThermalCamera;
    switch (route) {
    case Route::StoreOnly:
        return false;
    case Route::SchemeMode:
        if (m_nCurScheme == kDayScheme)
            applySchemeMode(p_stKeyVal.value);
        return false;
    case Route::ThermalMirror:
        if (!thermal)
            return true;
        (void)doMirror(p_stKeyVal.key, IA_CMD_OPT_SET, &p_stKeyVal.value);
        return false;
    case Route::ThermalAntiShake:
        if (!thermal)
            return true;
        (void)doDIS(p_stKeyVal.key, IA_CMD_OPT_SET, &p_stKeyVal.value);
        return false;
    case Route::ThermalVideoOnly:
        if (!thermal)
            return true;
        (void)notifyToVideo(static_cast<int>(p_stKeyVal.key), p_stKeyVal.value);
        return false;
    case Route::DayNight:
        if (!m_bSchemeByDN)
            return true;
        if (m_nCurScheme != kDayScheme)
            return false;
        // The night scheme follows the day scheme; with a single user scheme there is none, and
        // the factory array that would stand at its index is left alone.
        if (kNightScheme < m_stSysConf.nSchemeSum)
            setKeyValToCache(kNightScheme, p_stKeyVal.key, static_cast<u32>(p_stKeyVal.value), true);
        return true;
    }
    return true;
}

void ISensorController::applySchemeMode(int32_t p_nValue)
{
    const SchemeModeRule& rule = schemeModeRule(p_nValue);
    m_bSchemeByTime = rule.byTime;
    m_bSchemeByDN = rule.byDN;
    for (u32 s = kDayScheme + 1; s < m_stSysConf.nSchemeSum; ++s)
        setKeyValToCache(s, KEY_SCHEME_MODE, static_cast<u32>(rule.mode), true);
}

keycmd ISensorController::lookUpKeyCmd(const KeyVal* p_pKeyval, u32 i)
{
    SNS_REPORT_AS("setParameters", "int ISensorController::setParameters(KeyVal*, u32, bool)");
    keycmd stKeyCmdTmp{};
    if (SNS_CHECK_MSG(-1 != findFromKeyCmdMap(m_pKeyCmdMap, p_pKeyval[i].key, stKeyCmdTmp), "p_pKeyval[%u].key(%u)",
                      i, p_pKeyval[i].key))
        return stKeyCmdTmp;
    SNS_DBG("not find (%d) \n", static_cast<int>(p_pKeyval[i].key));
    stKeyCmdTmp = kPlainCommandRow;
    stKeyCmdTmp.key = p_pKeyval[i].key;
    stKeyCmdTmp.ia_cmd = p_pKeyval[i].key;
    return stKeyCmdTmp;
}

int ISensorController::applyThroughTable(KeyVal* p_pKeyval, u32 i)
{
    SNS_REPORT_AS("setParameters", "int ISensorController::setParameters(KeyVal*, u32, bool)");
    KeyVal& kv = p_pKeyval[i];
    const keycmd row = lookUpKeyCmd(p_pKeyval, i);
    // A key the table lacks goes out as its own command with one value: never as a record command.
    if (!SNS_CHECK_MSG(!isRecordCommand(row.ia_cmd), "p_pKeyval[%u].key(%u)", i, kv.key))
        return kRecordCommandRefused;
    SNS_DBG("====================== set %s (%d,%d) func:%s ia_cmd:%d =====================\n", row.key_name,
            static_cast<int>(kv.key), kv.value, row.func_name, static_cast<int>(row.ia_cmd));
    const int ret = (this->*row.func)(row.ia_cmd, IA_CMD_OPT_SET, &kv.value);
    if (isReportedFailure(ret))
        SNS_ERR("set %s (%d,%d) func:%s ia_cmd:%d ~~~failed ia_ret=%d\n", row.key_name, static_cast<int>(kv.key),
                kv.value, row.func_name, static_cast<int>(row.ia_cmd), ret);
    return ret;
}

void ISensorController::recordInScheme(const KeyVal* p_pKeyval, u32 i)
{
    SNS_REPORT_AS("setParameters", "int ISensorController::setParameters(KeyVal*, u32, bool)");
    const KeyVal& kv = p_pKeyval[i];
    // -2 (no user scheme current: none yet, or the factory set) is not worth a message.
    if (setKeyValToCache(static_cast<u32>(m_nCurScheme), kv.key, static_cast<u32>(kv.value), false) == kNoRecord)
        SNS_DBG("SET_KEY_VAL FAILED, m_nCurScheme(%d), p_pKeyval[%d].key(%d), p_pKeyval[%d].value(%d),  maybe jixin\n",
                m_nCurScheme, static_cast<int>(i), static_cast<int>(kv.key), static_cast<int>(i), kv.value);
}

int ISensorController::setParameters(KeyVal* p_pKeyval, u32 n, bool p_bSaveToCache)
{
    for (u32 i = 0; p_pKeyval != nullptr && i < n; ++i) {
        const KeyVal& kv = p_pKeyval[i];
        if (p_bSaveToCache && isKeyValSame(kv)) {
            SNS_DBG("ignore, (%u,%u) is newest, m_nFlags.switching_flag(%d), m_nLastScheme(%d), m_nCurScheme(%d)!!!\n",
                    kv.key, static_cast<u32>(kv.value), testFlags(switching_flag) ? 1 : 0, m_nLastScheme,
                    m_nCurScheme);
            continue;
        }
        // Earlier records stay applied and cached; the rest are not handled.
        if (routeRecord(p_pKeyval[i]) && applyThroughTable(p_pKeyval, i) != SNS_SUCCESS)
            return failedKeyResult(kv.key);
        if (p_bSaveToCache)
            recordInScheme(p_pKeyval, i);
    }
    std::fputc('\n', stdout);
    std::fflush(stdout);
    return SNS_SUCCESS;
}

int ISensorController::setParameters(const std::string& p_Parameters, bool p_bSaveToCache)
{
    LockTurnstile::HostTurn lock(*m_pLockTurnstile, m_objMutex, __FILE__, __LINE__);
    SNS_DBG("p_Parameters1111111111(%s)\n", p_Parameters.c_str());
    // Bounded by the scratch array: pairs beyond its room are not read.
    u32 count = 0;
    if (m_pstKeyValTmp != nullptr)
        keyval_str2st(p_Parameters, m_pstKeyValTmp, &count, m_nKeyValSum);
    return setParameters(m_pstKeyValTmp, count, p_bSaveToCache);
}

int ISensorController::setParameter(int p_nKey, int p_nVal, bool p_bSaveToCache)
{
    LockTurnstile::HostTurn lock(*m_pLockTurnstile, m_objMutex, __FILE__, __LINE__);
    SNS_DBG("p_Parameters22222222222(%d, %d)\n", p_nKey, p_nVal);
    KeyVal stKeyVal = {static_cast<u32>(p_nKey), p_nVal};
    return setParameters(&stKeyVal, 1, p_bSaveToCache);
}
