// The worker thread "SensorThread": once a second, the scheme that the time or the light calls for.
#define SNS_UNIT "ISensorController.cpp"

#include "ISensorController.h"

#include <cstring>

#include "GavrelTime.h"
#include "LockTurnstile.h"
#include "SensorDebug.h"

namespace {

const GavrelTime kCyclePause(1, 0);

constexpr u32 kHourWeight = 100; // times of day are hour * 100 + minute

constexpr int kDayScheme = 0;
constexpr int kNightScheme = 1;
constexpr int kOutsideWindows = 0;
constexpr int kInsideWindow = 1;

} // namespace

int ISensorController::sensorThread()
{
    waitForNextCycle();
    // Host operations arriving from now on wait until this cycle has had its turn, so the lock is
    // free once those inside have left. The lock itself is never waited for: resetParameters holds
    // it while it stops this thread (stopping closes the turnstile, which ends the turn's wait).
    LockTurnstile::WorkerTurn turn(*m_pLockTurnstile);
    GVMutexTryManager lock(m_objMutex, __FILE__, __LINE__);
    if (!lock.owns())
        return 0;
    runSchemeRules();
    return 0;
}

void ISensorController::waitForNextCycle()
{
    if (!testFlags(defaulting_flag))
        GavrelTime::wait(kCyclePause);
}

void ISensorController::runSchemeRules()
{
    SNS_REPORT_AS("sensorThread", "int ISensorController::sensorThread()");
    if (m_nParamMode == 0)
        return;
    if (m_bSchemeByDN)
        runDayNightRule();
    else if (m_bSchemeByTime)
        runTimeRule();
}

bool ISensorController::getDNState(int& state) { return SNS_SUCCESS == doIaCmd(IA_CMD_DN_STATE, IA_CMD_OPT_GET, &state); }

void ISensorController::runDayNightRule()
{
    SNS_REPORT_AS("sensorThread", "int ISensorController::sensorThread()");
    int state = 0;
    getDNState(state);
    const int nScheme = state != 0 ? kNightScheme : kDayScheme;
    if (nScheme == m_nCurScheme || isBusy())
        return;
    SNS_DBG("SCHEME: auto switch_to(%d)\n", nScheme);
    SNS_CHECK_TEXT_MSG(SNS_SUCCESS == switch_to(nScheme, false), "SNS_SUCCESS == switch_to(nScheme)", "nScheme(%d)\n",
                       nScheme);
}

void ISensorController::runTimeRule()
{
    SNS_REPORT_AS("sensorThread", "int ISensorController::sensorThread()");
    int nScheme = 0;
    int nSchedule = 0;
    SNS_CHECK_MSG(SNS_SUCCESS == judgeCurScheme(nScheme, nSchedule), "nScheme(%d)\n", nScheme);
    if (m_bLPRMode && nSchedule == kInsideWindow) {
        runLprWindowRule(nScheme, nSchedule);
        return;
    }
    if (m_bLPRMode) {
        runLprDayNightRule();
        return;
    }
    // Outside every window nScheme is 0: the controller falls back to scheme 0.
    if (nScheme == m_nCurScheme || isBusy())
        return;
    SNS_DBG("SCHEME: auto switch_to(%d)\n", nScheme);
    SNS_CHECK_TEXT_MSG(SNS_SUCCESS == switch_to(nScheme, false), "SNS_SUCCESS == switch_to(nScheme)", "nScheme(%d)\n",
                       nScheme);
}

void ISensorController::runLprWindowRule(int nScheme, int nSchedule)
{
    SNS_REPORT_AS("sensorThread", "int ISensorController::sensorThread()");
    if ((m_nLastSchedule == nSchedule && m_nCurScheme == nScheme) || isBusy())
        return;
    SNS_DBG("SCHEME: auto switch_to(%d)\n", nScheme);
    // From one window's scheme to another's only the differences are applied; coming from
    // outside (or on the first cycle) the day/night copy may have been applied, so all are.
    if (m_nLastSchedule == nSchedule)
        SNS_CHECK_TEXT_MSG(SNS_SUCCESS == switch_to(nScheme, false), "SNS_SUCCESS == switch_to(nScheme)",
                           "nScheme(%d)\n", nScheme);
    else
        SNS_CHECK_MSG(SNS_SUCCESS == switch_to(nScheme, true), "nScheme(%d)\n", nScheme);
    m_nLastSchedule = nSchedule;
}

void ISensorController::runLprDayNightRule()
{
    int state = 0;
    getDNState(state);
    const int nScheme = state != 0 ? kNightScheme : kDayScheme;
    if ((m_nLastSchedule == kOutsideWindows && nScheme == m_nCurScheme) || isBusy())
        return;
    LPR_switch_to(nScheme);
    m_nLastSchedule = kOutsideWindows;
}

int ISensorController::judgeCurScheme(int& nScheme, int& nSchedule)
{
    const DeviceTimeFields now = GVDeviceTime::getCurrentTime();
    const u32 nNow = static_cast<u32>(now.hour) * kHourWeight + now.minute;
    nSchedule = kOutsideWindows;
    for (u32 i = 0; i < m_stSysConf.nSchemeSum; ++i) {
        u32 start = 0;
        u32 end = 0;
        // A scheme too short to hold a window has none.
        if (schemeWindow(static_cast<int>(i), start, end) && start <= nNow && nNow < end) {
            nScheme = static_cast<int>(i);
            nSchedule = kInsideWindow;
            return SNS_SUCCESS;
        }
    }
    nScheme = kDayScheme;
    return SNS_SUCCESS;
}

bool ISensorController::setFirstValue(KeyVal* p_pKeyVal, u32 p_nCount, u32 p_nKey, int32_t p_nValue)
{
    for (u32 i = 0; i < p_nCount; ++i) {
        if (p_pKeyVal[i].key == p_nKey) {
            p_pKeyVal[i].value = p_nValue;
            return true;
        }
    }
    return false;
}

int ISensorController::LPR_switch_to(int nScheme)
{
    // Only user schemes are chosen here; the check keeps the copy inside the arrays.
    if (!SNS_CHECK_TEXT_MSG(hasSchemeArray(nScheme) && m_pstKeyValLPR != nullptr,
                            "nScheme >= 0 && (u32)nScheme <= m_stSysConf.nSchemeSum", "nScheme(%d)\n", nScheme))
        return 0;
    setFlags(switching_flag);
    m_nLastScheme = m_nCurScheme;
    m_nCurScheme = nScheme;
    std::memcpy(m_pstKeyValLPR, m_ppUserKeyVal[nScheme], m_nKeyValSum * sizeof(KeyVal));
    // At night outside the windows the plate-recognition scheme runs with the day/night mode off,
    // while the stored scheme keeps its own mode.
    setFirstValue(m_pstKeyValLPR, m_nKeyValSum, KEY_DN_MODE, 0);
    setParameters(m_pstKeyValLPR, m_nKeyValSum, false);
    clearFlags(switching_flag);
    return 0;
}
