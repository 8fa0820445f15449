// The key-command table: every parameter key with its image-adjust command and handler.
#define SNS_UNIT "ISensorController.cpp"

#include "ISensorController.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

#include "SensorDebug.h"

namespace {

// A key applied through a handler; the row's texts are the key's and the handler's names.
#define ROW(name, ia_cmd, handler) {name, ia_cmd, &ISensorController::handler, #name, "&ISensorController::" #handler}
// A key that is only stored (scheme rule, time window, placeholders): no command, no handler.
#define SCHEME_ROW(name) {name, 0, nullptr, #name, "NULL"}

// In search order: the first row with a key wins.
constexpr keycmd kKeyCmdRows[] = {
    ROW(KEY_BRIGHTNESS, 34, doIaCmd),
    ROW(KEY_SATURATION, 2337, doIaCmd),
    ROW(KEY_CONTRAST, 2353, doIaCmd),
    ROW(KEY_SHARPNESS, 2321, doIaCmd),
    ROW(KEY_METER_AREA, 96, doIaCmd),
    ROW(KEY_EXPOSE_MODE, 16, doIaCmd),
    ROW(KEY_MAX_SHUTTER, 49, doIaCmd),
    ROW(KEY_FIX_SHUTTER, 50, doIaCmd),
    ROW(KEY_MAX_GAIN, 65, doIaCmd),
    ROW(KEY_FIX_GAIN, 66, doIaCmd),
    ROW(KEY_IRIS_SWITCH, 80, doIaCmd),
    ROW(KEY_IRIS_SPEED, 81, doIaCmd),
    ROW(KEY_IRIS_POSITION, 82, doIaCmd),
    ROW(KEY_IRIS_SIZE, 85, doIaCmd),
    ROW(KEY_IRIS_UP, 83, doIaCmd_User),
    ROW(KEY_IRIS_DOWN, 84, doIaCmd_User),
    ROW(KEY_WB_MODE, 768, doIaCmd),
    ROW(KEY_R_GAIN, 770, doIaCmd),
    ROW(KEY_B_GAIN, 771, doIaCmd),
    ROW(KEY_DN_MODE, 144, doIaCmd),
    ROW(KEY_DELAY, 147, doIaCmd),
    ROW(KEY_IR_SWITCH, 160, doIaCmd),
    ROW(KEY_IR_MODE, 161, doIaCmd),
    ROW(KEY_IR_AUTO_STRG_NEAR, 162, doIaCmd),
    ROW(KEY_IR_MANUAL_STRG_NEAR, 163, doIaCmd),
    ROW(KEY_IR_AUTO_STRG_MEDIUM, 164, doIaCmd),
    ROW(KEY_IR_MANUAL_STRG_MEDIUM, 165, doIaCmd),
    ROW(KEY_IR_AUTO_STRG_FAR, 166, doIaCmd),
    ROW(KEY_IR_MANUAL_STRG_FAR, 167, doIaCmd),
    ROW(KEY_WHITE_SWITCH, 168, doIaCmd),
    ROW(KEY_WHITE_MODE, 169, doIaCmd),
    ROW(KEY_WHITE_MANUAL_STRG, 170, doIaCmd),
    ROW(KEY_WHITE_MANUAL_STRG_MEDIUM, 171, doIaCmd),
    ROW(KEY_WHITE_MANUAL_STRG_FAR, 172, doIaCmd),
    ROW(KEY_2D_NR_SWITCH, 2304, doIaCmd),
    ROW(KEY_2D_NR_MODE, 2305, doIaCmd),
    ROW(KEY_2D_NR_STRG_A, 2306, doIaCmd),
    ROW(KEY_2D_NR_STRG_M, 2307, doIaCmd),
    ROW(KEY_3D_NR_SWITCH, 2308, doIaCmd),
    ROW(KEY_3D_NR_MODE, 2309, doIaCmd),
    ROW(KEY_3D_NR_STRG_A, 2312, doIaCmd),
    ROW(KEY_3D_NR_STRG_M, 2313, doIaCmd),
    ROW(KEY_WDR_MODE, 2368, doHwdr),
    ROW(KEY_WDR_STRG, 2369, doIaCmd),
    ROW(KEY_HLC_SWITCH, 112, doIaCmd),
    ROW(KEY_HLC_STRG, 113, doIaCmd),
    ROW(KEY_BLC_SWITCH, 128, doIaCmd),
    ROW(KEY_BLC_MODE, 129, doIaCmd),
    ROW(KEY_BLC_STRG, 130, doIaCmd),
    ROW(KEY_ANTI_SHAKE_SWITCH, 2416, doDIS),
    ROW(KEY_ANTI_SHAKE_STRG, 2417, doIaCmd),
    ROW(KEY_DEFLG_SWITCH, 2400, doIaCmd),
    ROW(KEY_DEFLG_STRG, 2401, doIaCmd),
    ROW(KEY_IN_OUT_SIDE, 176, doIaCmd),
    ROW(KEY_MIRROR, 2384, doMirror),
    ROW(KEY_BEAWAY, 2385, doBeaway),
    ROW(KEY_DTN_THR, 145, doDNThr),
    ROW(KEY_NTD_THR, 146, doDNThr),
    ROW(KEY_DN_SENSITIVITY, 154, doDNThr),
    ROW(KEY_DTN_H, 149, doDNTime),
    ROW(KEY_DTN_M, 150, doDNTime),
    ROW(KEY_NTD_H, 151, doDNTime),
    ROW(KEY_NTD_M, 152, doDNTime),
    ROW(KEY_AUTO_FOCUS_MODE, 1536, doIaCmd),
    ROW(KEY_AUTO_FOCUS_NEAR_LIMIT, 1537, doIaCmd),
    ROW(KEY_AUTO_FOCUS_SENSITIVITY, 1538, doIaCmd),
    ROW(KEY_AUTO_FOCUS_ONCE, 1539, doIaCmd_User),
    ROW(KEY_LENS_RESET, 1616, doIaCmd_User),
    ROW(KEY_ZOOM_OUT, 1570, doIaCmd_User),
    ROW(KEY_ZOOM_IN, 1569, doIaCmd_User),
    ROW(KEY_FOCUS_NEAR, 1553, doIaCmd_User),
    ROW(KEY_FOCUS_FAR, 1554, doIaCmd_User),
    ROW(KEY_DIGITAL_ZOOM, 1584, doIaCmd),
    ROW(KEY_MZOOM_SPEED, 1571, doIaCmd),
    SCHEME_ROW(KEY_SCHEME_MODE),
    SCHEME_ROW(KEY_SCHEME_START_HOUR),
    SCHEME_ROW(KEY_SCHEME_START_MIN),
    SCHEME_ROW(KEY_SCHEME_END_HOUR),
    SCHEME_ROW(KEY_SCHEME_END_MIN),
    SCHEME_ROW(KEY_EMPTY1),
    SCHEME_ROW(KEY_EMPTY2),
    ROW(KEY_MF_POSITION, 1552, doIaCmd),
    ROW(KEY_MZ_POSITION, 1568, doIaCmd),
    ROW(KEY_CAP_OFF_ADJ_DIRECTION, 2432, doImageAdjust),
    ROW(KEY_CAP_OFF_ADJ_STEP, 2433, doIaCmd),
    ROW(KEY_CAP_OFF_ADJ_H_MIN, 2434, doIaCmd),
    ROW(KEY_CAP_OFF_ADJ_H_MAX, 2435, doIaCmd),
    ROW(KEY_CAP_OFF_ADJ_H_CUR, 2436, doImageAdjust),
    ROW(KEY_CAP_OFF_ADJ_V_MIN, 2437, doIaCmd),
    ROW(KEY_CAP_OFF_ADJ_V_MAX, 2438, doIaCmd),
    ROW(KEY_CAP_OFF_ADJ_V_CUR, 2439, doImageAdjust),
    ROW(KEY_SENSOR_FPS, 2464, doIaCmd_User),
    ROW(KEY_FREEZE, 2512, doIaCmd),
    ROW(KEY_GAMMA, 2528, doIaCmd),
    ROW(KEY_DN_AF_MODE, 2560, doIaCmd),
    ROW(KEY_NONE_COLOR_MODE, 8201, doIaCmd),
    ROW(KEY_DVE_MODE, 8202, doIaCmd),
    ROW(KEY_AUTO_TIME, 8203, doIaCmd),
    ROW(KEY_AUTO_TEMPR, 8209, doIaCmd),
    ROW(KEY_CONTROL_FFC_MODE, 8204, doIaCmd),
    ROW(KEY_IMAGES_ADJUST, 8205, doIaCmd),
    ROW(KEY_IMAGES_REGULATE, 8206, doIaCmd),
    ROW(KEY_FOCUS_SPEED_LEVEL, 8207, doIaCmd),
    ROW(KEY_DVE_TYPE, 8208, doIaCmd),
    ROW(KEY_SHUTTER_ADJUST, 8211, doIaCmd),
    ROW(KEY_BACKGROUND_ADJUST, 8212, doIaCmd_User),
    ROW(KEY_TEMPERATURE_STRIP_SWITCH, 8217, doIaCmd),
    ROW(IA_CMD_UI_SHUTTER_RESET, 8231, doIaCmd_User),
    ROW(KEY_PANO_STITCH_DIST, 9000, doIaCmd_PanoTuning),
    ROW(KEY_PANO_SAVE, 9001, doIaCmd_PanoTuning),
    ROW(KEY_PANO_RESET, 9002, doIaCmd_PanoTuning),
    ROW(KEY_PANO_PREVIEW, 9003, doIaCmd_PanoTuning),
    ROW(KEY_PANO_ADJUST_EN, 9004, doIaCmd_PanoTuning),
    ROW(KEY_PANO_ID, 9005, doIaCmd_PanoTuning),
    ROW(KEY_PANO_ADJUST_EN_1, 9101, doIaCmd_PanoTuning),
    ROW(KEY_PANO_YAW_1, 9102, doIaCmd_PanoTuning),
    ROW(KEY_PANO_PITCH_1, 9103, doIaCmd_PanoTuning),
    ROW(KEY_PANO_ROLL_1, 9104, doIaCmd_PanoTuning),
    ROW(KEY_PANO_OFFSETX_1, 9105, doIaCmd_PanoTuning),
    ROW(KEY_PANO_OFFSETY_1, 9106, doIaCmd_PanoTuning),
    ROW(KEY_PANO_ADJUST_EN_2, 9201, doIaCmd_PanoTuning),
    ROW(KEY_PANO_YAW_2, 9202, doIaCmd_PanoTuning),
    ROW(KEY_PANO_PITCH_2, 9203, doIaCmd_PanoTuning),
    ROW(KEY_PANO_ROLL_2, 9204, doIaCmd_PanoTuning),
    ROW(KEY_PANO_OFFSETX_2, 9205, doIaCmd_PanoTuning),
    ROW(KEY_PANO_OFFSETY_2, 9206, doIaCmd_PanoTuning),
    ROW(KEY_PANO_ADJUST_EN_3, 9301, doIaCmd_PanoTuning),
    ROW(KEY_PANO_YAW_3, 9302, doIaCmd_PanoTuning),
    ROW(KEY_PANO_PITCH_3, 9303, doIaCmd_PanoTuning),
    ROW(KEY_PANO_ROLL_3, 9304, doIaCmd_PanoTuning),
    ROW(KEY_PANO_OFFSETX_3, 9305, doIaCmd_PanoTuning),
    ROW(KEY_PANO_OFFSETY_3, 9306, doIaCmd_PanoTuning),
    ROW(KEY_PANO_ADJUST_EN_4, 9401, doIaCmd_PanoTuning),
    ROW(KEY_PANO_YAW_4, 9402, doIaCmd_PanoTuning),
    ROW(KEY_PANO_PITCH_4, 9403, doIaCmd_PanoTuning),
    ROW(KEY_PANO_ROLL_4, 9404, doIaCmd_PanoTuning),
    ROW(KEY_PANO_OFFSETX_4, 9405, doIaCmd_PanoTuning),
    ROW(KEY_PANO_OFFSETY_4, 9406, doIaCmd_PanoTuning),
};

#undef ROW
#undef SCHEME_ROW

// Typed u32 to match m_nKeyCmdNum, since std::max in buildKeyCmdMap needs both arguments to have
// one type.
constexpr u32 kKeyCmdRowCount = 138;
// Adding or removing a row stops the build until the count is changed too. A count too small would
// hide the last rows from searches, and one too large would let them read past the end. A repeated
// key is not caught here.
static_assert(std::size(kKeyCmdRows) == kKeyCmdRowCount, "the key-command table has 138 rows");

// Copies a text with its terminator; what follows the terminator in the destination stays.
template <size_t N>
void copyText(char (&to)[N], const char (&from)[N])
{
    // Source and destination share N, so arrays of different sizes do not compile and the loop
    // cannot leave either one. A text that fills all N characters is copied whole, without a
    // terminator.
    for (size_t i = 0; i < N; ++i) {
        to[i] = from[i];
        // Tested after the copy, so the terminator itself is written. With N of 8, "NULL" copied
        // over "doIaCmd" reads as "NULL", while the old "md" remains behind the terminator.
        if (from[i] == '\0')
            return;
    }
}

} // namespace

// Gives access to the constant table itself, not to a controller's copy, so it works before any
// init. The rows have static storage: they stay valid for the whole run and must not be freed.
const keycmd* sensorKeyCmdRows(u32* count)
{
    // The count is optional; a caller that wants only the rows may pass null.
    if (count != nullptr)
        *count = kKeyCmdRowCount;
    return kKeyCmdRows;
}

// Gives the controller its own copy of the constant table. On entry m_nKeyCmdNum is the capacity
// asked for, on return the number of filled rows. init therefore calls this after
// allocateSchemeArrays, which still sizes the factory array by the capacity.
void ISensorController::buildKeyCmdMap()
{
    // A second build (init after a reset) must not leave the earlier table behind.
    delete[] m_pKeyCmdMap;
    // Never fewer rows than the table has, whatever capacity was asked for.
    const u32 nRows = std::max(m_nKeyCmdNum, kKeyCmdRowCount);
    // Rows beyond the table are zeroed by the parentheses. A capacity of 200 gives 138 filled and
    // 62 blank rows; a capacity of 100 is raised to 138.
    m_pKeyCmdMap = new keycmd[nRows]();
    // Keeps the order of the rows, on which the first-match search depends.
    std::copy(std::begin(kKeyCmdRows), std::end(kKeyCmdRows), m_pKeyCmdMap);
    // Searches stop at this count. Left at a larger capacity, it would let a search for key 0
    // match one of the blank rows.
    m_nKeyCmdNum = kKeyCmdRowCount;
}

// Linear search that returns the row's index and copies the row into out. The bound is the member
// m_nKeyCmdNum and not a property of the argument, so the table passed in must have at least that
// many rows.
int ISensorController::findFromKeyCmdMap(const keycmd* table, u32 key, keycmd& out)
{
    // The null test sits in the loop condition, so a null table ends in the same message and -1 as
    // an unknown key.
    for (u32 i = 0; table != nullptr && i < m_nKeyCmdNum; ++i) {
        if (table[i].key == key) {
            out.key = table[i].key;
            // For keys that are only stored, such as KEY_SCHEME_MODE, the command is 0 and the
            // handler is null. A caller must test func before calling through it; func_name then
            // holds the text "NULL", not an empty one.
            out.ia_cmd = table[i].ia_cmd;
            out.func = table[i].func;
            // Characters of an earlier, longer name may remain behind the terminator when out is
            // reused, so compare these fields as strings and not as raw memory.
            copyText(out.key_name, table[i].key_name);
            copyText(out.func_name, table[i].func_name);
            // Index 0 is a valid hit, as for KEY_BRIGHTNESS in the first row, so callers must
            // compare with -1 and not test for zero.
            return static_cast<int>(i);
        }
    }
    // Printed as a signed number: a key of 4294967295 appears as -1.
    SNS_PRINT("cand not find key-cmd while key=%d\n", static_cast<int>(key));
    // Nothing has been written to out on this path, so it still holds whatever the caller had in
    // it.
    return -1;
}
