// The image-sensor parameter controller: one per camera channel, driven by the host.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "GThread.h"
#include "GVMutex.h"
#include "MachineInfo.h"
#include "ModuleConfigure.h"
#include "SensorKeyVal.h"
#include "SensorZoomFocusParam.h"
#include "VideoStreamModule.h"
#include "ia_ioctrl.h"
#include "sensor.h"

class LockTurnstile;

// Parameter keys: the vocabulary of the key-command table (row 107's key is
// IA_CMD_UI_SHUTTER_RESET of the layer's commands).
enum SensorKey : u32 {
    KEY_BRIGHTNESS = 34,
    KEY_SATURATION = 2337,
    KEY_CONTRAST = 2353,
    KEY_SHARPNESS = 2321,
    KEY_METER_AREA = 96,
    KEY_EXPOSE_MODE = 16,
    KEY_MAX_SHUTTER = 49,
    KEY_FIX_SHUTTER = 50,
    KEY_MAX_GAIN = 65,
    KEY_FIX_GAIN = 66,
    KEY_IRIS_SWITCH = 80,
    KEY_IRIS_SPEED = 81,
    KEY_IRIS_POSITION = 82,
    KEY_IRIS_SIZE = 83,
    KEY_IRIS_UP = 17,
    KEY_IRIS_DOWN = 18,
    KEY_WB_MODE = 768,
    KEY_R_GAIN = 770,
    KEY_B_GAIN = 771,
    KEY_DN_MODE = 144,
    KEY_DELAY = 147,
    KEY_IR_SWITCH = 160,
    KEY_IR_MODE = 161,
    KEY_IR_AUTO_STRG_NEAR = 162,
    KEY_IR_MANUAL_STRG_NEAR = 163,
    KEY_IR_AUTO_STRG_MEDIUM = 164,
    KEY_IR_MANUAL_STRG_MEDIUM = 165,
    KEY_IR_AUTO_STRG_FAR = 166,
    KEY_IR_MANUAL_STRG_FAR = 167,
    KEY_WHITE_SWITCH = 170,
    KEY_WHITE_MODE = 171,
    KEY_WHITE_MANUAL_STRG = 172,
    KEY_WHITE_MANUAL_STRG_MEDIUM = 173,
    KEY_WHITE_MANUAL_STRG_FAR = 174,
    KEY_2D_NR_SWITCH = 2304,
    KEY_2D_NR_MODE = 2305,
    KEY_2D_NR_STRG_A = 2306,
    KEY_2D_NR_STRG_M = 2307,
    KEY_3D_NR_SWITCH = 2308,
    KEY_3D_NR_MODE = 2309,
    KEY_3D_NR_STRG_A = 2312,
    KEY_3D_NR_STRG_M = 2313,
    KEY_WDR_MODE = 2368,
    KEY_WDR_STRG = 2369,
    KEY_HLC_SWITCH = 112,
    KEY_HLC_STRG = 113,
    KEY_BLC_SWITCH = 128,
    KEY_BLC_MODE = 129,
    KEY_BLC_STRG = 130,
    KEY_ANTI_SHAKE_SWITCH = 2416,
    KEY_ANTI_SHAKE_STRG = 2417,
    KEY_DEFLG_SWITCH = 2400,
    KEY_DEFLG_STRG = 2401,
    KEY_IN_OUT_SIDE = 176,
    KEY_MIRROR = 2384,
    KEY_BEAWAY = 2385,
    KEY_DTN_THR = 145,
    KEY_NTD_THR = 146,
    KEY_DN_SENSITIVITY = 154,
    KEY_DTN_H = 149,
    KEY_DTN_M = 150,
    KEY_NTD_H = 151,
    KEY_NTD_M = 152,
    KEY_AUTO_FOCUS_MODE = 1536,
    KEY_AUTO_FOCUS_NEAR_LIMIT = 1537,
    KEY_AUTO_FOCUS_SENSITIVITY = 1538,
    KEY_AUTO_FOCUS_ONCE = 1539,
    KEY_LENS_RESET = 1616,
    KEY_ZOOM_OUT = 1570,
    KEY_ZOOM_IN = 1569,
    KEY_FOCUS_NEAR = 1553,
    KEY_FOCUS_FAR = 1554,
    KEY_DIGITAL_ZOOM = 1584,
    KEY_MZOOM_SPEED = 1571,
    KEY_SCHEME_MODE = 8000,
    KEY_SCHEME_START_HOUR = 8001,
    KEY_SCHEME_START_MIN = 8002,
    KEY_SCHEME_END_HOUR = 8003,
    KEY_SCHEME_END_MIN = 8004,
    KEY_EMPTY1 = 10,
    KEY_EMPTY2 = 11,
    KEY_MF_POSITION = 1552,
    KEY_MZ_POSITION = 1568,
    KEY_CAP_OFF_ADJ_DIRECTION = 2432,
    KEY_CAP_OFF_ADJ_STEP = 2433,
    KEY_CAP_OFF_ADJ_H_MIN = 2434,
    KEY_CAP_OFF_ADJ_H_MAX = 2435,
    KEY_CAP_OFF_ADJ_H_CUR = 2436,
    KEY_CAP_OFF_ADJ_V_MIN = 2437,
    KEY_CAP_OFF_ADJ_V_MAX = 2438,
    KEY_CAP_OFF_ADJ_V_CUR = 2439,
    KEY_SENSOR_FPS = 2497,
    KEY_FREEZE = 2512,
    KEY_GAMMA = 2528,
    KEY_DN_AF_MODE = 2560,
    KEY_NONE_COLOR_MODE = 8201,
    KEY_DVE_MODE = 8202,
    KEY_AUTO_TIME = 8203,
    KEY_AUTO_TEMPR = 8209,
    KEY_CONTROL_FFC_MODE = 8204,
    KEY_IMAGES_ADJUST = 8205,
    KEY_IMAGES_REGULATE = 8206,
    KEY_FOCUS_SPEED_LEVEL = 8207,
    KEY_DVE_TYPE = 8208,
    KEY_SHUTTER_ADJUST = 8211,
    KEY_BACKGROUND_ADJUST = 8212,
    KEY_TEMPERATURE_STRIP_SWITCH = 8217,
    KEY_PANO_STITCH_DIST = 9000,
    KEY_PANO_SAVE = 9001,
    KEY_PANO_RESET = 9002,
    KEY_PANO_PREVIEW = 9003,
    KEY_PANO_ADJUST_EN = 9004,
    KEY_PANO_ID = 9005,
    KEY_PANO_ADJUST_EN_1 = 9101,
    KEY_PANO_YAW_1 = 9102,
    KEY_PANO_PITCH_1 = 9103,
    KEY_PANO_ROLL_1 = 9104,
    KEY_PANO_OFFSETX_1 = 9105,
    KEY_PANO_OFFSETY_1 = 9106,
    KEY_PANO_ADJUST_EN_2 = 9201,
    KEY_PANO_YAW_2 = 9202,
    KEY_PANO_PITCH_2 = 9203,
    KEY_PANO_ROLL_2 = 9204,
    KEY_PANO_OFFSETX_2 = 9205,
    KEY_PANO_OFFSETY_2 = 9206,
    KEY_PANO_ADJUST_EN_3 = 9301,
    KEY_PANO_YAW_3 = 9302,
    KEY_PANO_PITCH_3 = 9303,
    KEY_PANO_ROLL_3 = 9304,
    KEY_PANO_OFFSETX_3 = 9305,
    KEY_PANO_OFFSETY_3 = 9306,
    KEY_PANO_ADJUST_EN_4 = 9401,
    KEY_PANO_YAW_4 = 9402,
    KEY_PANO_PITCH_4 = 9403,
    KEY_PANO_ROLL_4 = 9404,
    KEY_PANO_OFFSETX_4 = 9405,
    KEY_PANO_OFFSETY_4 = 9406,
};

// Further keys and commands the controller uses that are not table keys.
constexpr u32 KEY_WDR_CHANGING = 2370; // notified 0 before and 1 after a WDR mode change
constexpr u32 IA_CMD_DN_STATE = 153;   // sensor day/night state, 0 = day
constexpr u32 IA_CMD_PTZ_RUN_STATE = 1632;
constexpr u32 IA_CMD_AF_STATISTIC = 1648;
constexpr u32 IA_CMD_CAMERA_VERSION = 2496;
constexpr u32 IA_CMD_SENSOR_FPS = 2464;

class ISensorController;
typedef int (ISensorController::*SensorHandler)(u32 p_nKey, u32 p_nDir, void* p_pVal);

// One row of the key-command table.
struct keycmd {
    u32 key;
    u32 ia_cmd;
    SensorHandler func;
    char key_name[32];
    char func_name[64];
};

// Test access to the controller's state; defined by the test support library only.
struct SensorControllerProbe;

class ISensorController {
public:
    // m_nFlags bits.
    enum : u32 {
        initing_flag = 1u << 0,
        uniniting_flag = 1u << 1,
        inited_flag = 1u << 2,
        defaulting_flag = 1u << 3,
        resetting_flag = 1u << 4,
        switching_flag = 1u << 5,
    };
    static constexpr u32 kBusyMask = defaulting_flag | resetting_flag | switching_flag;
    static constexpr u32 kUserCmdBlockMask = initing_flag | kBusyMask; // 0x39

    ISensorController();
    ~ISensorController();
    ISensorController(const ISensorController&) = delete;
    ISensorController& operator=(const ISensorController&) = delete;

    // Object and accessors; none takes the lock.
    void setChannelID(int);
    void setVideoStreamModule(const VideoStreamModule*);
    int getSensorType();
    bool getSensorStatus();
    void printDebugMsg();
    void setShowWDRFalg(bool);
    bool getShowWDRFalg(bool& out);
    void setShowBeawayFalg(bool);
    bool getShowBeawayFalg(bool& out);
    int setSensorZoomFocusParam(SensorZoomFocusParam& in);
    int getSensorZoomFocusParam(SensorZoomFocusParam& out);

    // Start-up and shut-down; called by one host thread, without the lock. init always returns true.
    bool init(const ModuleConfigure& p_objModuleConfigure);
    void uinit();

    // Key-command table lookup: the row index, or -1 (out untouched).
    int findFromKeyCmdMap(const keycmd* table, u32 key, keycmd& out);

    // Worker thread body (one cycle) and its helpers.
    int sensorThread();
    int judgeCurScheme(int& nScheme, int& nSchedule);
    int LPR_switch_to(int nScheme);
    bool getDNState(int& state);

    // Image-adjust gateway: the layer's result, or 0 when the command is held back.
    int doIaCmd(u32 p_nKey, u32 p_nDir, void* p_pVal);
    int doIaCmd_User(u32 p_nKey, u32 p_nDir, void* p_pVal);
    int notifyToVideo(int key, int value);

    // Parameter cache: record index, -1 when the key is absent, -2 when the scheme is refused.
    int setKeyValToCache(u32 scheme, u32 key, u32 value, bool force);
    int getKeyValFromCache(u32 scheme, u32 key, u32& value);
    bool isKeyValSame(const KeyVal& kv);
    bool parseSensorParameter(const std::string& text, std::vector<std::string>& items);

    // Applying parameters: 0, or minus the key of the first record whose handler failed.
    // The record form takes no lock; the text form and setParameter take the mutex.
    int setParameters(KeyVal* p_pKeyval, u32 n, bool p_bSaveToCache);
    int setParameters(const std::string& p_Parameters, bool p_bSaveToCache);
    int setParameter(int p_nKey, int p_nVal, bool p_bSaveToCache);

    // Reading parameters. getParameter and getAllParameters take the mutex.
    bool getParameter(int p_nKey, int& p_nVal);
    bool getParameters(const std::string& p_strIds, std::string& out_Parameters);
    bool getAllParameters(std::string& out);
    bool getSensorParamRange(int p_nCmd, int& p_nDefault, std::string& strParamRange);
    bool getCmdExecStatus(int p_nCmd, int& p_nStatus);
    int SensorCheck(std::string& p_strIds);
    bool getBeaway(int& v);
    bool getMirrorValue(int& v);

    // Special handlers of the key-command table.
    int doHwdr(u32 p_nKey, u32 p_nDir, void* p_pVal);
    int doImageAdjust(u32 p_nKey, u32 p_nDir, void* p_pVal);
    int doDIS(u32 p_nKey, u32 p_nDir, void* p_pVal);
    int doIaCmd_PanoTuning(u32 p_nKey, u32 p_nDir, void* p_pVal);
    int doDNThr(u32 p_nKey, u32 p_nDir, void* p_pVal);
    int doDNTime(u32 p_nKey, u32 p_nDir, void* p_pVal);
    int doMirror(u32 p_nKey, u32 p_nDir, void* p_pVal);
    int doBeaway(u32 p_nKey, u32 p_nDir, void* p_pVal);

    // Schemes. switch_to and paramCheck take no lock; the others take the mutex.
    int switch_to(int p_nScheme, bool p_bForce = false);
    bool setParamScheme(int p_nScheme);
    bool getParamScheme(int& p_nScheme);
    bool setParamMode(int p_nMode);
    bool getParamMode(int& p_nMode);
    int paramCheck();
    int flush();

    // Restore and reset; each takes the mutex (restoreAeMode through restore, twice).
    int restore(int p_nKey);
    bool restoreAeMode();
    bool resetToLastParameters();
    bool resetParameters();

    // UI documents, under the mutex.
    std::string getUIStyleFile();
    std::string getUICommonFile(int p_nLanguageId);
    std::string getUILanguageFile(int p_nLanguageId);

    // Lens, iris and read-outs: straight to the gateway, no lock, no scheme change.
    bool focusFar();
    bool focusNear();
    bool irisUp();
    bool irisDown();
    bool zoomIn();
    bool zoomOut();
    bool getCameraVerInf(std::string& p_strVersion);
    bool getZoomValue(int& p_nPosition, int& p_nRatio);
    bool setZoomValue(int p_nPosition);
    bool setPTZRunState(int p_nState);
    bool setFocusValue(int p_nPosition);
    bool getFocusValue(int& p_nPosition);
    bool setFocusMode(int p_nMode);
    bool getFocusMode(int& p_nMode);
    bool getAFStatistic(u32& p_nStatistic);
    bool getWDR(int& p_nState);
    bool getIRSwitch(int& p_nState);
    bool getWhiteSwitch(int& p_nState);
    bool getWhiteMode(int& p_nMode);
    bool getIrisValue(int& p_nPosition);
    bool setIrisValue(int p_nPosition);

    // Shutter stepping and light switches, through setParameter.
    bool getShutterValue(int& p_nIndex);
    bool setShutterValue(int p_nIndex);
    bool shutterUp();
    bool shutterDown();
    bool setIRSwitch(int p_nState);
    bool setWhiteSwitch(int p_nState);
    bool setWhiteMode(int p_nMode);
    bool setMirrorMode(int p_nMode);
    bool setDNMode(int p_nMode);

private:
    friend struct SensorControllerProbe;

    bool testFlags(u32 mask) const { return (m_nFlags.load() & mask) != 0; }
    void setFlags(u32 mask) { m_nFlags.fetch_or(mask); }
    void clearFlags(u32 mask) { m_nFlags.fetch_and(~mask); }
    bool isBusy() const { return testFlags(kBusyMask); }

    // Parameter path helpers.
    // Allocates m_nKeyCmdNum zero-filled rows, fills the table's rows, sets m_nKeyCmdNum to their number.
    void buildKeyCmdMap();
    // The direct rules of setParameters for one record; true when it goes on through the table.
    bool routeRecord(KeyVal& p_stKeyVal);
    // KEY_SCHEME_MODE while scheme 0 is current: the mode flags, and the mode copied to the other user schemes.
    void applySchemeMode(int32_t p_nValue);
    // The row of record i, or the plain-command row for a key that the table lacks (reported).
    keycmd lookUpKeyCmd(const KeyVal* p_pKeyval, u32 i);
    // Applies record i through its row's handler; the handler's result.
    int applyThroughTable(KeyVal* p_pKeyval, u32 i);
    // Writes record i into the current scheme's array, when that is a user scheme.
    void recordInScheme(const KeyVal* p_pKeyval, u32 i);
    // The current scheme's value of the key; 0 when the scheme does not hold it.
    u32 currentSchemeValue(u32 p_nKey);
    // Whether the layer's data for the command is a record or text rather than one 32-bit value:
    // a key from the host must never reach the layer as such a command with a pointer to one value.
    static bool isRecordCommand(u32 p_nCmd);

    // Scheme, worker and start-up helpers.
    // The scheme rules of one worker cycle, after its wait; the caller keeps other threads out.
    void runSchemeRules();
    // The worker's one-second pause, skipped while a factory reset runs.
    void waitForNextCycle();
    void runDayNightRule();
    void runTimeRule();
    void runLprWindowRule(int nScheme, int nSchedule);
    void runLprDayNightRule();
    // Whether the index names an existing scheme array (a user scheme or the factory set).
    bool hasSchemeArray(int p_nScheme) const;
    // The scheme's time window as hour * 100 + minute, read by position (records 1 to 4);
    // false when there is no such array or it is too short to hold a window.
    bool schemeWindow(int p_nScheme, u32& p_nStart, u32& p_nEnd) const;
    // Sets the value of the first record with the key; false when no record has it.
    static bool setFirstValue(KeyVal* p_pKeyVal, u32 p_nCount, u32 p_nKey, int32_t p_nValue);
    // Steps of init and uinit.
    void allocateSchemeArrays();
    void checkLayoutVersion();
    void detectLprMode(const MachineInfo& p_objMachineInfo);
    void loadSchemeFile(u32 p_nScheme);
    void decideOfferedSettings(const MachineInfo& p_objMachineInfo);
    void releaseArrays();

    SysConfig m_stSysConf;
    int32_t m_nCameraID;
    GVMutex m_objMutex;
    // Host operations take m_objMutex through it, so that a waiting worker cycle gets its turn.
    std::unique_ptr<LockTurnstile> m_pLockTurnstile;
    GThread* m_pSensorThread;
    int32_t m_nLastScheme;
    int32_t m_nCurScheme;
    int32_t m_nParamMode;
    KeyVal** m_ppUserKeyVal;
    KeyVal* m_pstKeyValTmp;
    KeyVal* m_pFctKeyVal;
    u32 m_nKeyValSum;
    KeyVal* m_pstKeyValLPR;
    keycmd* m_pKeyCmdMap;
    u32 m_nVersion;
    const VideoStreamModule* m_pVideoStreamModule;
    MachineInfo m_objMachineInfo;
    std::atomic<u32> m_nFlags; // host threads and the worker test the bits
    u32 m_nKeyCmdNum;
    int32_t m_nLastSchedule;
    bool m_bLPRMode;
    bool m_bShowWDRFalg;
    bool m_bSchemeByTime;
    bool m_bSchemeByDN;
    SensorZoomFocusParam m_objZoomFocusParam;
};

// The key-command table's rows as built into the library, for host tools that list or name
// keys; *count receives the number of rows.
const keycmd* sensorKeyCmdRows(u32* count);

// Whether the "beaway" setting is offered; one flag for every controller of the process.
extern std::atomic<bool> g_bShoWBeawayFalg;
void setshowBeawayFalg(bool);
bool getshowBeawayFalg();
