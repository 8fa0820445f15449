/// \file
/// The image-sensor parameter controller, ISensorController: one per camera channel, driven by
/// the host. See \ref result_codes for the results of every operation in one table.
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

/// Parameter keys: the vocabulary of the key-command table, the numbers of the pair text, the
/// UI style's "id" attributes and the scheme files. For almost every key the key is also the
/// image-adjust command (row 107's key is IA_CMD_UI_SHUTTER_RESET of the layer's commands);
/// sensorKeyCmdRows lists each key with its command and handler.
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
/// Notified to the video-stream module 0 before and 1 after a wide-dynamic-range mode change.
constexpr u32 KEY_WDR_CHANGING = 2370;
/// Layer command: the sensor's day/night state, 0 = day (read by getDNState).
constexpr u32 IA_CMD_DN_STATE = 153;
/// Layer command: the pan-tilt-zoom run state (setPTZRunState).
constexpr u32 IA_CMD_PTZ_RUN_STATE = 1632;
/// Layer command: the auto-focus statistic (getAFStatistic).
constexpr u32 IA_CMD_AF_STATISTIC = 1648;
/// Layer command: the camera's version text, at most 50 bytes (getCameraVerInf).
constexpr u32 IA_CMD_CAMERA_VERSION = 2496;
/// Layer command: the sensor's frame rate.
constexpr u32 IA_CMD_SENSOR_FPS = 2464;

class ISensorController;
/// A handler of the key-command table: called with the row's image-adjust command, the option
/// (IA_CMD_OPT_SET, ...) and a pointer to the value; returns 0 (SNS_SUCCESS) on success, else
/// the layer's or the video-stream module's non-zero result.
typedef int (ISensorController::*SensorHandler)(u32 p_nKey, u32 p_nDir, void* p_pVal);

/// One row of the key-command table.
struct keycmd {
    u32 key;            ///< the parameter key (SensorKey)
    u32 ia_cmd;         ///< the image-adjust command the handler is given
    SensorHandler func; ///< the handler that applies the key
    char key_name[32];  ///< the key's name, "KEY_BRIGHTNESS" and the like
    char func_name[64]; ///< the handler's name, for messages
};

/// \cond INTERNAL
// Test access to the controller's state; defined by the test support library only.
struct SensorControllerProbe;
/// \endcond

/// The image-sensor parameters of one camera channel: settings by key, the user schemes and
/// their files, automatic scheme switching, and the settings page's UI document.
///
/// **Calling order.** Construct; setChannelID; setVideoStreamModule; init; any operation; uinit;
/// destroy. resetParameters runs uinit and init again inside one call.
///
/// **Threads and the lock.** The host may call the operations from several threads. The
/// controller has one lock, its mutex; the operations documented as "Takes the mutex" hold it
/// for their whole run and never take it twice, so they are serialised against each other and
/// against the worker thread. Operations documented as "No lock" take none: the accessors and
/// the lens and read-out operations touch only the layer or fields of their own; those that read
/// or change parameter state (the cache operations, the record form of setParameters, switch_to,
/// paramCheck, the handlers) are for callers that already hold the mutex, for init and for the
/// worker. init and uinit take no lock and are called from one thread, before the
/// first and after the last other operation. The worker thread "SensorThread" runs from the
/// end of init to uinit; once a second, when a scheme rule is on, it takes the mutex only if it
/// is free at that moment and switches schemes under it. The layer (ia_ioctrl_v2) and the
/// video-stream module are called from host threads and from the worker thread.
///
/// **Two controllers** of one process share the version file, the merge file and the removal
/// command: their init and resetParameters must not run at the same time.
///
/// **Files.** Every path is one of the fixed device paths of sensor.h under the device root
/// (the environment variable `TARVIX_ROOT`, read each time a path is built; unset on a camera).
/// Each message re-reads the debug control file; failed checks and warnings are appended to the
/// error log (SensorDebug.h).
///
/// **Results.** No operation throws. Operations declared bool give true for success; int ones
/// give SNS_SUCCESS (0) or the codes their documentation names (\ref result_codes).
class ISensorController {
public:
    /// Bits of the controller's state flags.
    enum : u32 {
        initing_flag = 1u << 0,    ///< set while init runs
        uniniting_flag = 1u << 1,  ///< set while uinit runs
        inited_flag = 1u << 2,     ///< set from the end of init to the end of uinit
        defaulting_flag = 1u << 3, ///< set while resetParameters runs
        resetting_flag = 1u << 4,  ///< set while resetToLastParameters runs
        switching_flag = 1u << 5,  ///< set while a scheme is being applied
    };
    /// The busy bits: while one is set, setParamScheme, setParamMode and the worker wait or skip.
    static constexpr u32 kBusyMask = defaulting_flag | resetting_flag | switching_flag;
    /// The bits under which doIaCmd_User drops its command (0x39).
    static constexpr u32 kUserCmdBlockMask = initing_flag | kBusyMask;

    /// Creates the worker thread (not started) and reads the machine information file
    /// (mnt/mtd/code/factory_setting/machineinfo.ini under the device root); an unreadable file
    /// leaves the default machine information. Allocates no parameter arrays. No lock.
    ISensorController();
    /// Stops and deletes the worker thread. Does not release the parameter arrays: call uinit
    /// first. No lock.
    ~ISensorController();
    ISensorController(const ISensorController&) = delete;
    ISensorController& operator=(const ISensorController&) = delete;

    // Object and accessors; none takes the lock.
    /// Sets the camera ID: 1 for the visible channel, 2 for the thermal channel's scheme files and
    /// styles. On a machine of device type 13 every controller becomes camera 2, whatever is
    /// given. Call before init, which chooses files and documents by it. No lock.
    void setChannelID(int);
    /// Stores the host's video-stream module, which init asks for its streams and the handlers
    /// notify. The module is not owned: it must outlive the controller's last operation (until
    /// uinit has returned), and may be null (no notifications). No lock.
    void setVideoStreamModule(const VideoStreamModule*);
    /// The module identifier of the module configuration given to init; 0 before init. No lock.
    int getSensorType();
    /// Whether the controller is running: true from the end of init to uinit. No lock.
    bool getSensorStatus();
    /// Does nothing; kept for the host's interface.
    void printDebugMsg();
    /// Sets whether the wide-dynamic-range setting is offered; init sets it again from the
    /// streams. No lock.
    void setShowWDRFalg(bool);
    /// Gives whether the wide-dynamic-range setting is offered in out; always true. No lock.
    bool getShowWDRFalg(bool& out);
    /// Sets the process-wide "beaway" flag (setshowBeawayFalg): for every controller. No lock.
    void setShowBeawayFalg(bool);
    /// Gives the process-wide "beaway" flag in out; always true. No lock.
    bool getShowBeawayFalg(bool& out);
    /// Copies the host's zoom/focus settings; its lens lock then holds back lens commands
    /// (doIaCmd). Always SNS_SUCCESS. No lock (the lens lock itself is atomic).
    int setSensorZoomFocusParam(SensorZoomFocusParam& in);
    /// Copies the stored zoom/focus settings into out. Always SNS_SUCCESS. No lock.
    int getSensorZoomFocusParam(SensorZoomFocusParam& out);

    // Start-up and shut-down; called by one host thread, without the lock. init always returns true.
    /// Starts the controller: copies the module configuration (the text fields are cut to their
    /// record sizes; the object need not live beyond the call), reads the machine information,
    /// loads the UI style and style-diversity documents of the device type and camera and merges
    /// them (writing tmp/merge_style.xml under the device root), derives the factory values from
    /// the style, checks the version file (on a missing or different version it runs the removal
    /// command, which deletes every scheme file of both channels), creates missing scheme files
    /// from the factory values and loads them, writes the version file, builds the key-command
    /// table, applies scheme 0 unless a scheme rule is on, runs one worker cycle (its one-second
    /// wait included) and starts the worker thread; then asks the video-stream module for its
    /// streams to decide the offered settings.
    ///
    /// Always returns true: every failure on the way is a failed check (reported, and the process
    /// ended when assertions are on) and init goes on. The directories mnt/mtd/code/config_file,
    /// mnt/mtd/log and tmp must exist under the device root for its writes to succeed (the
    /// library creates no directory); the debug control file mnt/mtd/sign/Debug.sign is optional.
    /// No lock; call from one thread, with no other operation running, after setChannelID and
    /// setVideoStreamModule.
    bool init(const ModuleConfigure& p_objModuleConfigure);
    /// Stops the worker thread and releases everything init built; the controller can be
    /// initialised again. Does nothing when the controller is not running. Writes nothing. No
    /// lock; call from one thread after the last other operation.
    void uinit();

    // Key-command table lookup: the row index, or -1 (out untouched).
    /// Looks key up in table (the controller's table has its rows after init; table may be
    /// null): copies the row into out and returns its index, or returns -1 with out untouched.
    /// No lock.
    int findFromKeyCmdMap(const keycmd* table, u32 key, keycmd& out);

    // Worker thread body (one cycle) and its helpers.
    /// One cycle of the worker: waits one second (not while resetParameters runs), then, only if
    /// the mutex is free at that moment, applies the scheme rule (by time of day or by day/night
    /// state) when the parameter mode is automatic. Always 0. Run by the worker thread and once
    /// by init; a host calls it only for tests.
    int sensorThread();
    /// The scheme the time rule calls for: the first user scheme whose time window holds the
    /// current time (nSchedule 1), else scheme 0 (nSchedule 0). Always SNS_SUCCESS. No lock.
    int judgeCurScheme(int& nScheme, int& nSchedule);
    /// The plate-recognition switch: makes the user scheme current and applies a copy of it with
    /// the day/night mode off. Always 0 (an index outside the schemes is a failed check and
    /// switches nothing). No lock: the worker's helper.
    int LPR_switch_to(int nScheme);
    /// Reads the sensor's day/night state from the layer (0 = day) into state; true when the
    /// layer answered. No lock.
    bool getDNState(int& state);

    // Image-adjust gateway: the layer's result, or 0 when the command is held back.
    /// Sends command p_nKey with option p_nDir (IA_CMD_OPT_SET, IA_CMD_OPT_GET, ...) and the
    /// value or record at p_pVal to ia_ioctrl_v2 on channel camera ID - 1. Returns the layer's
    /// result unchanged (0 = success), or 0 without calling the layer when the zoom/focus lock is
    /// on and the command is a lens command (1536 to 1616). p_pVal must point at what the
    /// command reads or writes. No lock.
    int doIaCmd(u32 p_nKey, u32 p_nDir, void* p_pVal);
    /// doIaCmd for one-shot user actions: drops the command and returns 0 while init runs or
    /// the controller is busy (kUserCmdBlockMask). No lock.
    int doIaCmd_User(u32 p_nKey, u32 p_nDir, void* p_pVal);
    /// Tells the video-stream module that key changed to value, on the camera's channel (channel
    /// 1 on a machine of device type 13). Returns the module's result (0 = accepted), or 0 when
    /// no module is set. No lock.
    int notifyToVideo(int key, int value);

    // Parameter cache: record index, -1 when the key is absent, -2 when the scheme is refused.
    /// Sets the value of key's record in scheme's array (0 to scheme count - 1; the factory
    /// index, the scheme count, only with force). Returns the record's index, -1 when the array
    /// has no record of the key, -2 when the scheme is refused or there are no arrays (before
    /// init). No lock: for callers that hold the mutex.
    int setKeyValToCache(u32 scheme, u32 key, u32 value, bool force);
    /// Gives the value of key's record in scheme's array (the factory index included) in
    /// value. Returns the record's index, or -1 (value untouched) when the scheme is out of range,
    /// there are no arrays, or the array has no record of the key. No lock.
    int getKeyValFromCache(u32 scheme, u32 key, u32& value);
    /// Whether kv's value is the one the current scheme holds (the previous scheme while a switch
    /// is applied); false when that scheme has no record of the key. No lock.
    bool isKeyValSame(const KeyVal& kv);
    /// Splits an id list "(34,2337)" into its items ("34", "2337"). False, items untouched, when
    /// the text does not start with '(' and end with its first ')', or the list is empty. No lock.
    bool parseSensorParameter(const std::string& text, std::vector<std::string>& items);

    // Applying parameters: 0, or minus the key of the first record whose handler failed.
    // The record form takes no lock; the text form and setParameter take the mutex.
    /// Applies the n records in order, each through its row's handler (a key the table lacks goes
    /// to the layer as a plain command, reported). The scheme keys 8000 to 8004 are only stored
    /// (KEY_SCHEME_MODE set while scheme 0 is current also sets the scheme rule and is copied into
    /// the other user schemes); with p_bSaveToCache a record whose value the current scheme
    /// already holds is skipped, and each applied value is written into the current scheme's
    /// array (reaching its file at flush). Returns SNS_SUCCESS, or at the first failing record
    /// minus its key (-1 for key 0): the records before it are in effect, the ones after it are
    /// not applied. A key whose command takes a record rather than one value is refused as a
    /// failing record (reported). Writes a newline to standard output. A null p_pKeyval applies
    /// nothing. No lock: for callers that hold the mutex (the host uses the text form).
    int setParameters(KeyVal* p_pKeyval, u32 n, bool p_bSaveToCache);
    /// Reads the pair text "(34,60)(2337,50)" (at most as many pairs as a scheme has records)
    /// and applies them as the record form does, with its results; before init nothing is
    /// applied (SNS_SUCCESS). Takes the mutex.
    int setParameters(const std::string& p_Parameters, bool p_bSaveToCache);
    /// Applies one parameter as the record form does, with its results. Takes the mutex.
    int setParameter(int p_nKey, int p_nVal, bool p_bSaveToCache);

    // Reading parameters. getParameter and getAllParameters take the mutex.
    /// Gives one value in p_nVal: the current scheme's, else -1 for an infrared setting the
    /// scheme lacks, else the layer's. True when a value was given; false when the layer failed
    /// or the key names a command whose data is a record (both reported). Takes the mutex.
    bool getParameter(int p_nKey, int& p_nVal);
    /// Reads each key of the id list "(34,2337)" as getParameter does and writes the pair text
    /// of those it could read into out_Parameters (replaced). False when the id list cannot be
    /// read (out_Parameters untouched). Takes the mutex once per key, through getParameter.
    bool getParameters(const std::string& p_strIds, std::string& out_Parameters);
    /// Lets the layer correct the current scheme's values (keyval_correct) and appends the whole
    /// scheme as pair text to out. Always true; before the first switch out stays as it was.
    /// Takes the mutex.
    bool getAllParameters(std::string& out);
    /// The allowed values of a dynamic parameter (KEY_MAX_SHUTTER, KEY_FIX_SHUTTER,
    /// KEY_IRIS_POSITION or KEY_AUTO_FOCUS_NEAR_LIMIT, when the layer lists it as dynamic):
    /// appends them to strParamRange as decimals separated by single spaces and gives the default
    /// in p_nDefault. False for any other command; true with nothing given when the layer's range
    /// is not a list. No lock.
    bool getSensorParamRange(int p_nCmd, int& p_nDefault, std::string& strParamRange);
    /// The layer's execution status of a command in p_nStatus; false when the layer failed.
    /// No lock.
    bool getCmdExecStatus(int p_nCmd, int& p_nStatus);
    /// A sensor check "(a,b,c)" sent to the layer: with b = 2 a read, whose answer replaces
    /// p_strIds; else a set. Returns the layer's result (0 = success), or -1 when the text is no
    /// id list of at least three items (the layer is not called). No lock.
    int SensorCheck(std::string& p_strIds);
    /// getParameter of KEY_BEAWAY. Takes the mutex.
    bool getBeaway(int& v);
    /// getParameter of KEY_MIRROR. Takes the mutex.
    bool getMirrorValue(int& v);

    // Special handlers of the key-command table. Each has the SensorHandler contract: called by
    // setParameters with the row's command, the option and a pointer to the value; 0 on success,
    // else the layer's (or the video-stream module's) non-zero result. No lock.
    /// Wide dynamic range: notifies KEY_WDR_CHANGING 0, notifies the mode, sends it to the layer
    /// (a failure there is only reported) and notifies KEY_WDR_CHANGING 1; returns the module's
    /// answer to the mode. When the setting is not offered it sends nothing, sets the value to 0
    /// (what gets stored) and returns 0.
    int doHwdr(u32 p_nKey, u32 p_nDir, void* p_pVal);
    /// Image adjustment (2432, 2436, 2439): sends the value (a failure is only reported), then
    /// notifies it; returns the module's result.
    int doImageAdjust(u32 p_nKey, u32 p_nDir, void* p_pVal);
    /// Anti-shake: notifies the value (a refusal is only reported), then sends it; returns the
    /// layer's result.
    int doDIS(u32 p_nKey, u32 p_nDir, void* p_pVal);
    /// Panoramic tuning (9000 to 9406): only notifies the value (a refusal is reported); returns 0.
    int doIaCmd_PanoTuning(u32 p_nKey, u32 p_nDir, void* p_pVal);
    /// Day/night thresholds: sends the three thresholds as one record, built from the value and
    /// the current scheme's other two; returns the layer's result, but 0 while
    /// resetToLastParameters runs.
    int doDNThr(u32 p_nKey, u32 p_nDir, void* p_pVal);
    /// Day/night times: sends the four times as one record, built from the value and the current
    /// scheme's other three.
    int doDNTime(u32 p_nKey, u32 p_nDir, void* p_pVal);
    /// Mirror: notifies the mirror mode and sends it, modes 1 and 2 exchanged while the current
    /// scheme's "beaway" is on (the value itself, and so what is stored, stays as given); returns
    /// the layer's result.
    int doMirror(u32 p_nKey, u32 p_nDir, void* p_pVal);
    /// "Beaway": notifies the mirror mode that goes with it and the value, then sends the value to
    /// the layer; returns the layer's result. When the setting is not offered it sends nothing,
    /// sets the value to 0 and returns 0.
    int doBeaway(u32 p_nKey, u32 p_nDir, void* p_pVal);

    // Schemes. switch_to and paramCheck take no lock; the others take the mutex.
    /// Makes scheme p_nScheme (0 to the scheme count; the count is the factory set) current and
    /// applies its array: every record with p_bForce, else only those that differ from the
    /// previous scheme. A failing record is a failed check and ends the application there; the
    /// scheme is current all the same. Always SNS_SUCCESS (an index without an array is a failed
    /// check and switches nothing). No lock: for callers that hold the mutex, init and the worker.
    int switch_to(int p_nScheme, bool p_bForce = false);
    /// Switches to scheme p_nScheme (0 to the scheme count, the count being the factory set),
    /// waiting, with the mutex held, while the controller is busy. True when switched; false for
    /// an index out of range (a failed check; nothing changes). The choice stays only while
    /// automatic switching is off. Takes the mutex.
    bool setParamScheme(int p_nScheme);
    /// The current scheme in p_nScheme (-1 before the first switch); always true. Takes the mutex.
    bool getParamScheme(int& p_nScheme);
    /// Sets the parameter mode: 1 automatic (the worker applies the scheme rule), 0 manual.
    /// Another value is a failed check and is stored as given (treated as automatic). Waits,
    /// with the mutex held, while the controller is busy. Always true. Held in memory only:
    /// init and uinit set it back to 1. Takes the mutex.
    bool setParamMode(int p_nMode);
    /// The parameter mode in p_nMode; always true. Takes the mutex.
    bool getParamMode(int& p_nMode);
    /// Tests the current scheme's time window (records 1 to 4: start hour and minute, end hour
    /// and minute; times as hour * 100 + minute): SNS_SUCCESS, 505 when the start is after 2400
    /// (or the scheme is too short to hold a window), 506 when the end is after 2400, 507 when
    /// the start is not before the end. No lock: for callers that hold the mutex.
    int paramCheck();
    /// Saves the current user scheme to its file (mnt/mtd/code/config_file/sensorN.cfg, or
    /// sensor-thermalN.cfg on camera 2, under the device root; replaced through a temporary
    /// file, synced). Returns SNS_SUCCESS (also, writing nothing, when the factory set or no
    /// scheme is current), a paramCheck code 505, 506 or 507 (nothing written), or -1 when the
    /// file could not be written. Takes the mutex.
    int flush();

    // Restore and reset; each takes the mutex (restoreAeMode through restore, twice).
    /// Applies the current scheme's value of p_nKey again (not stored). Returns the record form
    /// setParameters' result, or -1 when the current scheme has no record of the key (a failed
    /// check). Takes the mutex.
    int restore(int p_nKey);
    /// restore of KEY_EXPOSE_MODE, then of KEY_AUTO_FOCUS_MODE; true when both succeeded. Takes
    /// the mutex twice, one restore after the other.
    bool restoreAeMode();
    /// Reads the current user scheme's file again and applies what differs, storing it: the
    /// unsaved changes are undone. True when applied, or when the factory set or no scheme is
    /// current (nothing done); false when the file could not be read (a failed check) or a record
    /// failed. Takes the mutex.
    bool resetToLastParameters();
    /// The factory reset: applies the factory set, runs the removal command (deleting every
    /// scheme file of both channels), then uinit and init with the module configuration kept
    /// from the last init (at a debug level above 5, the one hd1/moduleConfig/moduleConfig.xml
    /// lists for the machine, when it lists one), which write the scheme files afresh from the
    /// factory values; scheme 0 is current at the end. Always true. Takes the mutex for the whole
    /// run (the worker is stopped inside it); no other controller's init may run meanwhile.
    bool resetParameters();

    // UI documents, under the mutex.
    /// The settings page's XML document: the merged style adjusted to the values the layer
    /// allows at this moment (getDnaStyle). "" before init. Takes the mutex.
    std::string getUIStyleFile();
    /// The common UI text of the language (the first entry's when the language is not listed);
    /// "" when the controller has no language table, as the system ships. Takes the mutex.
    std::string getUICommonFile(int p_nLanguageId);
    /// The language file text of the language, as getUICommonFile chooses it; "" without a
    /// language table. Takes the mutex.
    std::string getUILanguageFile(int p_nLanguageId);

    // Lens, iris and read-outs: straight to the gateway, no lock, no scheme change. Each returns
    // true when the layer accepted its command (held-back lens commands count as accepted).
    /// Puts the focus in move mode (that result is not checked), then moves it one step far.
    bool focusFar();
    /// Puts the focus in move mode (that result is not checked), then moves it one step near.
    bool focusNear();
    /// Puts the exposure in iris mode (3), then opens the iris one step; false when either fails.
    bool irisUp();
    /// Puts the exposure in iris mode (3), then closes the iris one step; false when either fails.
    bool irisDown();
    /// Zooms in one step.
    bool zoomIn();
    /// Zooms out one step.
    bool zoomOut();
    /// The camera's version text (at most 50 bytes) in p_strVersion (untouched on failure).
    bool getCameraVerInf(std::string& p_strVersion);
    /// The zoom position in p_nPosition and, for a position up to the table's last (31424), the
    /// zoom factor times 1000 in p_nRatio (untouched beyond it).
    bool getZoomValue(int& p_nPosition, int& p_nRatio);
    /// Moves the zoom to the position.
    bool setZoomValue(int p_nPosition);
    /// Tells the layer the pan-tilt-zoom run state.
    bool setPTZRunState(int p_nState);
    /// Moves the focus to the position.
    bool setFocusValue(int p_nPosition);
    /// The focus position in p_nPosition.
    bool getFocusValue(int& p_nPosition);
    /// Sets the focus mode.
    bool setFocusMode(int p_nMode);
    /// The focus mode in p_nMode.
    bool getFocusMode(int& p_nMode);
    /// The auto-focus statistic in p_nStatistic.
    bool getAFStatistic(u32& p_nStatistic);
    /// The wide-dynamic-range mode in p_nState.
    bool getWDR(int& p_nState);
    /// The infrared light switch in p_nState.
    bool getIRSwitch(int& p_nState);
    /// The white light switch in p_nState.
    bool getWhiteSwitch(int& p_nState);
    /// The white light mode in p_nMode.
    bool getWhiteMode(int& p_nMode);
    /// The iris position in p_nPosition.
    bool getIrisValue(int& p_nPosition);
    /// Puts the exposure in iris mode (3), then moves the iris to the position: below 256 it is
    /// 256, above 25600 fully open (1048576). False when either call fails.
    bool setIrisValue(int p_nPosition);

    // Shutter stepping and light switches, through setParameter: each setting is applied and
    // stored in the current scheme; each setParameter call takes the mutex, the operation as a
    // whole does not hold it (its layer reads take no lock).
    /// The index of the current maximum shutter in the layer's list of allowed shutters
    /// (getSensorParamRange, at most 30); false when the layer fails or the value is not listed.
    bool getShutterValue(int& p_nIndex);
    /// Sets the maximum shutter to entry p_nIndex of the allowed list; false for an index outside
    /// it or when setParameter fails.
    bool setShutterValue(int p_nIndex);
    /// One entry up the allowed shutter list (staying at the end); false as getShutterValue.
    bool shutterUp();
    /// One entry down the allowed shutter list (staying at the start); false as getShutterValue.
    bool shutterDown();
    /// Switches the infrared light; switching it on first switches the white light off. False
    /// when a read or a setting failed.
    bool setIRSwitch(int p_nState);
    /// Switches the white light; switching it on first switches the infrared light off. False
    /// when a read or a setting failed.
    bool setWhiteSwitch(int p_nState);
    /// Sets the white light mode.
    bool setWhiteMode(int p_nMode);
    /// Sets the mirror mode, then saves the current scheme (flush; its result is not returned).
    bool setMirrorMode(int p_nMode);
    /// Sets the day/night mode.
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

/// The key-command table's rows as built into the library (static storage, never freed), for
/// host tools that list or name keys; *count receives the number of rows (138). No lock.
const keycmd* sensorKeyCmdRows(u32* count);

/// Whether the "beaway" setting is offered; one flag for every controller of the process
/// (initially true; init sets it from the streams). Atomic: the last writer wins.
extern std::atomic<bool> g_bShoWBeawayFalg;
/// Sets g_bShoWBeawayFalg. No lock.
void setshowBeawayFalg(bool);
/// Gives g_bShoWBeawayFalg. No lock.
bool getshowBeawayFalg();
