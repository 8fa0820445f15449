// The special handlers of the key-command table: combined records, video-stream notifications,
// and the settings that may be switched off.
#define SNS_UNIT "ISensorController.cpp"

#include "ISensorController.h"

#include <cstring>

#include "SensorDebug.h"

namespace {

constexpr int kWdrChangeBegins = 0;
constexpr int kWdrChangeEnds = 1;

// The two mirror modes that "beaway" exchanges; every other mode passes unchanged.
constexpr u32 kMirrorModeOne = 1;
constexpr u32 kMirrorModeTwo = 2;

u32 exchangedMirror(u32 mode)
{
    if (mode == kMirrorModeOne)
        return kMirrorModeTwo;
    if (mode == kMirrorModeTwo)
        return kMirrorModeOne;
    return mode;
}

// The value that setParameters passes points into its record; read and written as 32 bits.
u32 valueAt(const void* p_pVal)
{
    u32 value = 0;
    if (p_pVal != nullptr)
        std::memcpy(&value, p_pVal, sizeof(value));
    return value;
}

void storeValue(void* p_pVal, u32 value)
{
    if (p_pVal != nullptr)
        std::memcpy(p_pVal, &value, sizeof(value));
}

// Which key fills which field of the combined day/night records.
struct ThrField {
    u32 key;
    u32 dn_thr_st::*field;
};

constexpr ThrField kThrFields[] = {
    {KEY_DTN_THR, &dn_thr_st::d2n_thr},
    {KEY_NTD_THR, &dn_thr_st::n2d_thr},
    {KEY_DN_SENSITIVITY, &dn_thr_st::dn_sensitivity},
};

struct TimeField {
    u32 key;
    u32 dn_time_st::*field;
};

// The last row also takes any command that names none of the others.
constexpr TimeField kTimeFields[] = {
    {KEY_DTN_H, &dn_time_st::d2n_hour},
    {KEY_DTN_M, &dn_time_st::d2n_min},
    {KEY_NTD_H, &dn_time_st::n2d_hour},
    {KEY_NTD_M, &dn_time_st::n2d_min},
};

u32 timeFieldKey(u32 cmd)
{
    for (const TimeField& row : kTimeFields) {
        if (row.key == cmd)
            return cmd;
    }
    return KEY_NTD_M;
}

} // namespace

int ISensorController::doHwdr(u32 p_nKey, u32 p_nDir, void* p_pVal)
{
    if (!m_bShowWDRFalg) {
        // Not offered: nothing is sent, and 0 is what gets cached.
        storeValue(p_pVal, 0);
        return SNS_SUCCESS;
    }
    notifyToVideo(KEY_WDR_CHANGING, kWdrChangeBegins);
    // The module's answer decides success; the layer's is only reported.
    const int ret = notifyToVideo(static_cast<int>(p_nKey), static_cast<int>(valueAt(p_pVal)));
    SNS_CHECK(SNS_SUCCESS == doIaCmd(p_nKey, p_nDir, p_pVal));
    notifyToVideo(KEY_WDR_CHANGING, kWdrChangeEnds);
    return ret;
}

int ISensorController::doImageAdjust(u32 p_nKey, u32 p_nDir, void* p_pVal)
{
    SNS_CHECK(SNS_SUCCESS == doIaCmd(p_nKey, p_nDir, p_pVal));
    return notifyToVideo(static_cast<int>(p_nKey), static_cast<int>(valueAt(p_pVal)));
}

int ISensorController::doDIS(u32 p_nKey, u32 p_nDir, void* p_pVal)
{
    SNS_CHECK_TEXT(SNS_SUCCESS == notifyToVideo(static_cast<int>(p_nKey), static_cast<int>(valueAt(p_pVal))),
                   "SNS_SUCCESS == notifyToVideo(p_nKey, *(u32*)p_pVal)");
    return doIaCmd(p_nKey, p_nDir, p_pVal);
}

int ISensorController::doIaCmd_PanoTuning(u32 p_nKey, [[maybe_unused]] u32 p_nDir, void* p_pVal)
{
    // Stitching is tuned by the video-stream module alone; a refusal does not stop the caller.
    const int nKey = static_cast<int>(p_nKey);
    const int nVal = static_cast<int>(valueAt(p_pVal));
    SNS_CHECK(SNS_SUCCESS == notifyToVideo(nKey, nVal));
    return SNS_SUCCESS;
}

int ISensorController::doDNThr(u32 p_nKey, u32 p_nDir, void* p_pVal)
{
    dn_thr_st stThr = {};
    for (const ThrField& row : kThrFields)
        stThr.*row.field = row.key == p_nKey ? valueAt(p_pVal) : currentSchemeValue(row.key);
    SNS_PRINT("m_nCurScheme(%u) dn_thr_st.d2n_thr(%u) dn_thr_st.n2d_thr(%u)  dn_thr_st.dn_sensitivity(%u)\n",
              static_cast<u32>(m_nCurScheme), stThr.d2n_thr, stThr.n2d_thr, stThr.dn_sensitivity);
    const int ret = doIaCmd(p_nKey, p_nDir, &stThr);
    // A reset to the last parameters goes on whatever the layer thinks of the thresholds.
    if (testFlags(resetting_flag))
        return SNS_SUCCESS;
    return ret;
}

int ISensorController::doDNTime(u32 p_nKey, u32 p_nDir, void* p_pVal)
{
    const u32 nOwnKey = timeFieldKey(p_nKey);
    dn_time_st stTime = {};
    for (const TimeField& row : kTimeFields)
        stTime.*row.field = row.key == nOwnKey ? valueAt(p_pVal) : currentSchemeValue(row.key);
    SNS_DBG("m_nCurScheme(%u) dn_time_st.d2n_hour(%u) dn_time_st.d2n_min(%u) dn_time_st.n2d_hour(%u) "
            "dn_time_st.n2d_min(%u) \n",
            static_cast<u32>(m_nCurScheme), stTime.d2n_hour, stTime.d2n_min, stTime.n2d_hour, stTime.n2d_min);
    return doIaCmd(p_nKey, p_nDir, &stTime);
}

int ISensorController::doMirror(u32 p_nKey, u32 p_nDir, void* p_pVal)
{
    const u32 nBeaway = currentSchemeValue(KEY_BEAWAY);
    u32 nMirror = valueAt(p_pVal);
    if (nBeaway != 0)
        nMirror = exchangedMirror(nMirror);
    SNS_DBG("nMirror(%u --> %u), nBeaway:%u\n", valueAt(p_pVal), nMirror, nBeaway);
    SNS_CHECK(SNS_SUCCESS == notifyToVideo(p_nKey, nMirror));
    // The caller's value stays as chosen, so the cache keeps the user's mirror mode.
    return doIaCmd(p_nKey, p_nDir, &nMirror);
}

int ISensorController::doBeaway(u32 p_nKey, u32 p_nDir, void* p_pVal)
{
    if (!getshowBeawayFalg()) {
        storeValue(p_pVal, 0);
        return SNS_SUCCESS;
    }
    u32 nBeaway = valueAt(p_pVal);
    u32 nMirror = currentSchemeValue(KEY_MIRROR);
    if (nBeaway != 0)
        nMirror = exchangedMirror(nMirror);
    // The adjusted mirror mode goes to the module alone; the layer gets only "beaway".
    SNS_CHECK(SNS_SUCCESS == notifyToVideo(IA_CMD_UI_MIRROR, nMirror));
    SNS_CHECK(SNS_SUCCESS == notifyToVideo(p_nKey, nBeaway));
    return doIaCmd(p_nKey, p_nDir, &nBeaway);
}
