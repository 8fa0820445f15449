// Schemes: applying a scheme, the host's scheme and mode choice, the time-window test, saving.
#define SNS_UNIT "ISensorController.cpp"

#include "ISensorController.h"

#include "GavrelTime.h"
#include "LockTurnstile.h"
#include "SensorDebug.h"
#include "SensorFile.h"

namespace {

// How long the host's scheme operations pause between two looks at the busy bits.
const GavrelTime kBusyPollPause(0, 500000);

constexpr size_t kSchemeFileNameSize = 256;

// Positions of the time window in every scheme array (position 0 holds the scheme mode).
constexpr u32 kStartHourPos = 1;
constexpr u32 kStartMinPos = 2;
constexpr u32 kEndHourPos = 3;
constexpr u32 kEndMinPos = 4;
constexpr u32 kWindowRecords = kEndMinPos + 1;

constexpr u32 kHourWeight = 100; // times of day are hour * 100 + minute
constexpr u32 kLatestTime = 2400;

constexpr int kStartAfterMidnight = 505;
constexpr int kEndAfterMidnight = 506;
constexpr int kStartNotBeforeEnd = 507;

// Unsigned arithmetic, as the window test has always used.
u32 timeOfDay(const KeyVal* p_pKeyVal, u32 p_nHourPos, u32 p_nMinPos)
{
    return static_cast<u32>(p_pKeyVal[p_nHourPos].value) * kHourWeight +
           static_cast<u32>(p_pKeyVal[p_nMinPos].value);
}

} // namespace

bool ISensorController::hasSchemeArray(int p_nScheme) const
{
    return m_ppUserKeyVal != nullptr && p_nScheme >= 0 && static_cast<u32>(p_nScheme) <= m_stSysConf.nSchemeSum;
}

bool ISensorController::schemeWindow(int p_nScheme, u32& p_nStart, u32& p_nEnd) const
{
    if (!hasSchemeArray(p_nScheme) || m_nKeyValSum < kWindowRecords)
        return false;
    const KeyVal* pScheme = m_ppUserKeyVal[p_nScheme];
    p_nStart = timeOfDay(pScheme, kStartHourPos, kStartMinPos);
    p_nEnd = timeOfDay(pScheme, kEndHourPos, kEndMinPos);
    return true;
}

int ISensorController::switch_to(int p_nScheme, bool p_bForce)
{
    SNS_DBG("switch_to(): %d -> %d\n", m_nCurScheme, p_nScheme);
    // Callers pass 0 to nSchemeSum; anything else has no array and is not applied.
    if (!SNS_CHECK_TEXT_MSG(hasSchemeArray(p_nScheme), "p_nScheme >= 0 && (u32)p_nScheme <= m_stSysConf.nSchemeSum",
                            "p_nScheme(%d)\n", p_nScheme))
        return SNS_SUCCESS;

    setFlags(switching_flag);
    m_nLastScheme = m_nCurScheme;
    m_nCurScheme = p_nScheme;
    if (p_bForce) {
        setParameters(m_ppUserKeyVal[m_nCurScheme], m_nKeyValSum, false);
    } else {
        SNS_CHECK_MSG(SNS_SUCCESS == setParameters(m_ppUserKeyVal[m_nCurScheme], m_nKeyValSum, true),
                      "m_nCurScheme(%d) m_nKeyValSum(%d)\n", m_nCurScheme, m_nKeyValSum);
    }
    clearFlags(switching_flag);
    return SNS_SUCCESS;
}

bool ISensorController::setParamScheme(int p_nScheme)
{
    LockTurnstile::HostTurn lock(*m_pLockTurnstile, m_objMutex, __FILE__, __LINE__);
    if (!SNS_CHECK_MSG(p_nScheme >= 0 && (u32)p_nScheme <= m_stSysConf.nSchemeSum, "p_nScheme(%d)\n", p_nScheme))
        return false;
    while (isBusy())
        GavrelTime::wait(kBusyPollPause);
    return SNS_SUCCESS == switch_to(p_nScheme, false);
}

bool ISensorController::getParamScheme(int& p_nScheme)
{
    LockTurnstile::HostTurn lock(*m_pLockTurnstile, m_objMutex, __FILE__, __LINE__);
    p_nScheme = m_nCurScheme;
    return true;
}

bool ISensorController::setParamMode(int p_nMode)
{
    LockTurnstile::HostTurn lock(*m_pLockTurnstile, m_objMutex, __FILE__, __LINE__);
    // Reported, then stored as given: the worker treats every non-zero mode as automatic.
    SNS_CHECK_TEXT_MSG(static_cast<u32>(p_nMode) <= 1, "0 == p_nMode || 1 == p_nMode", "p_nMode(%d)\n", p_nMode);
    while (isBusy())
        GavrelTime::wait(kBusyPollPause);
    m_nParamMode = p_nMode;
    return true;
}

bool ISensorController::getParamMode(int& p_nMode)
{
    LockTurnstile::HostTurn lock(*m_pLockTurnstile, m_objMutex, __FILE__, __LINE__);
    p_nMode = m_nParamMode;
    return true;
}

int ISensorController::paramCheck()
{
    u32 start = 0;
    u32 end = 0;
    // A scheme too short to hold a window (or no scheme at all) has no valid start.
    if (!schemeWindow(m_nCurScheme, start, end))
        return kStartAfterMidnight;
    if (start > kLatestTime) {
        SNS_DBG("failed!!!! nParamSchemeStartTime(%d)\n", static_cast<int>(start));
        return kStartAfterMidnight;
    }
    if (end > kLatestTime) {
        SNS_DBG("failed!!!! nParamSchemeEndTime(%d)\n", static_cast<int>(end));
        return kEndAfterMidnight;
    }
    if (start < end)
        return SNS_SUCCESS;
    SNS_DBG("failed!!!! nParamSchemeStartTime(%d) nParamSchemeEndTime(%d)\n", static_cast<int>(start),
            static_cast<int>(end));
    return kStartNotBeforeEnd;
}

int ISensorController::flush()
{
    LockTurnstile::HostTurn lock(*m_pLockTurnstile, m_objMutex, __FILE__, __LINE__);
    // The factory set has no file, and before the first switch there is nothing to save.
    if (static_cast<u32>(m_nCurScheme) >= m_stSysConf.nSchemeSum)
        return SNS_SUCCESS;
    const int check = paramCheck();
    if (check != SNS_SUCCESS)
        return check;

    char szFileName[kSchemeFileNameSize] = {0};
    sensorSchemeFileName(m_nCameraID, m_nCurScheme, szFileName, sizeof(szFileName));
    return keyValToFile(szFileName, m_ppUserKeyVal[m_nCurScheme], m_nKeyValSum);
}
