// Tests of the key-command table: its rows, its uniqueness and the lookup by key.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "ManualController.h"
#include "SensorControllerProbe.h"

using Probe = SensorControllerProbe;

namespace {

// One row of the reference that the built table is compared with, field by field. The tests reach
// the controller's table through the probe, check its contents and the space behind it, then look
// keys up in it. The names are plain pointers here, while a keycmd row holds them in arrays of its
// own.
struct ExpectedRow {
    // The number that callers look up; it must be unique in the table.
    u32 key;
    // The command number that belongs to the key. It is usually the same number but not always: 17
    // goes with 83, 83 with 85 and 2497 with 2464. It is 0 in rows without a handler.
    u32 ia_cmd;
    // A pointer to a member function of ISensorController, null in the rows that have no handler,
    // such as the scheme keys 8000 to 8004.
    SensorHandler func;
    // Compared as text. The row of key 8231 carries a name that starts with IA_CMD_UI_ instead of
    // KEY_, so the prefix cannot be relied on.
    const char* key_name;
    // The handler as it is written in source, with the ampersand and the class, or the word NULL
    // where func is null.
    const char* func_name;
};

// The vocabulary in row order, written out independently of the library's table.
const ExpectedRow kExpectedRows[] = {
    {34, 34, &ISensorController::doIaCmd, "KEY_BRIGHTNESS", "&ISensorController::doIaCmd"},
    {2337, 2337, &ISensorController::doIaCmd, "KEY_SATURATION", "&ISensorController::doIaCmd"},
    {2353, 2353, &ISensorController::doIaCmd, "KEY_CONTRAST", "&ISensorController::doIaCmd"},
    {2321, 2321, &ISensorController::doIaCmd, "KEY_SHARPNESS", "&ISensorController::doIaCmd"},
    {96, 96, &ISensorController::doIaCmd, "KEY_METER_AREA", "&ISensorController::doIaCmd"},
    {16, 16, &ISensorController::doIaCmd, "KEY_EXPOSE_MODE", "&ISensorController::doIaCmd"},
    {49, 49, &ISensorController::doIaCmd, "KEY_MAX_SHUTTER", "&ISensorController::doIaCmd"},
    {50, 50, &ISensorController::doIaCmd, "KEY_FIX_SHUTTER", "&ISensorController::doIaCmd"},
    {65, 65, &ISensorController::doIaCmd, "KEY_MAX_GAIN", "&ISensorController::doIaCmd"},
    {66, 66, &ISensorController::doIaCmd, "KEY_FIX_GAIN", "&ISensorController::doIaCmd"},
    {80, 80, &ISensorController::doIaCmd, "KEY_IRIS_SWITCH", "&ISensorController::doIaCmd"},
    {81, 81, &ISensorController::doIaCmd, "KEY_IRIS_SPEED", "&ISensorController::doIaCmd"},
    {82, 82, &ISensorController::doIaCmd, "KEY_IRIS_POSITION", "&ISensorController::doIaCmd"},
    {83, 85, &ISensorController::doIaCmd, "KEY_IRIS_SIZE", "&ISensorController::doIaCmd"},
    {17, 83, &ISensorController::doIaCmd_User, "KEY_IRIS_UP", "&ISensorController::doIaCmd_User"},
    {18, 84, &ISensorController::doIaCmd_User, "KEY_IRIS_DOWN", "&ISensorController::doIaCmd_User"},
    {768, 768, &ISensorController::doIaCmd, "KEY_WB_MODE", "&ISensorController::doIaCmd"},
    {770, 770, &ISensorController::doIaCmd, "KEY_R_GAIN", "&ISensorController::doIaCmd"},
    {771, 771, &ISensorController::doIaCmd, "KEY_B_GAIN", "&ISensorController::doIaCmd"},
    {144, 144, &ISensorController::doIaCmd, "KEY_DN_MODE", "&ISensorController::doIaCmd"},
    {147, 147, &ISensorController::doIaCmd, "KEY_DELAY", "&ISensorController::doIaCmd"},
    {160, 160, &ISensorController::doIaCmd, "KEY_IR_SWITCH", "&ISensorController::doIaCmd"},
    {161, 161, &ISensorController::doIaCmd, "KEY_IR_MODE", "&ISensorController::doIaCmd"},
    {162, 162, &ISensorController::doIaCmd, "KEY_IR_AUTO_STRG_NEAR", "&ISensorController::doIaCmd"},
    {163, 163, &ISensorController::doIaCmd, "KEY_IR_MANUAL_STRG_NEAR", "&ISensorController::doIaCmd"},
    {164, 164, &ISensorController::doIaCmd, "KEY_IR_AUTO_STRG_MEDIUM", "&ISensorController::doIaCmd"},
    {165, 165, &ISensorController::doIaCmd, "KEY_IR_MANUAL_STRG_MEDIUM", "&ISensorController::doIaCmd"},
    {166, 166, &ISensorController::doIaCmd, "KEY_IR_AUTO_STRG_FAR", "&ISensorController::doIaCmd"},
    {167, 167, &ISensorController::doIaCmd, "KEY_IR_MANUAL_STRG_FAR", "&ISensorController::doIaCmd"},
    {170, 168, &ISensorController::doIaCmd, "KEY_WHITE_SWITCH", "&ISensorController::doIaCmd"},
    {171, 169, &ISensorController::doIaCmd, "KEY_WHITE_MODE", "&ISensorController::doIaCmd"},
    {172, 170, &ISensorController::doIaCmd, "KEY_WHITE_MANUAL_STRG", "&ISensorController::doIaCmd"},
    {173, 171, &ISensorController::doIaCmd, "KEY_WHITE_MANUAL_STRG_MEDIUM", "&ISensorController::doIaCmd"},
    {174, 172, &ISensorController::doIaCmd, "KEY_WHITE_MANUAL_STRG_FAR", "&ISensorController::doIaCmd"},
    {2304, 2304, &ISensorController::doIaCmd, "KEY_2D_NR_SWITCH", "&ISensorController::doIaCmd"},
    {2305, 2305, &ISensorController::doIaCmd, "KEY_2D_NR_MODE", "&ISensorController::doIaCmd"},
    {2306, 2306, &ISensorController::doIaCmd, "KEY_2D_NR_STRG_A", "&ISensorController::doIaCmd"},
    {2307, 2307, &ISensorController::doIaCmd, "KEY_2D_NR_STRG_M", "&ISensorController::doIaCmd"},
    {2308, 2308, &ISensorController::doIaCmd, "KEY_3D_NR_SWITCH", "&ISensorController::doIaCmd"},
    {2309, 2309, &ISensorController::doIaCmd, "KEY_3D_NR_MODE", "&ISensorController::doIaCmd"},
    {2312, 2312, &ISensorController::doIaCmd, "KEY_3D_NR_STRG_A", "&ISensorController::doIaCmd"},
    {2313, 2313, &ISensorController::doIaCmd, "KEY_3D_NR_STRG_M", "&ISensorController::doIaCmd"},
    {2368, 2368, &ISensorController::doHwdr, "KEY_WDR_MODE", "&ISensorController::doHwdr"},
    {2369, 2369, &ISensorController::doIaCmd, "KEY_WDR_STRG", "&ISensorController::doIaCmd"},
    {112, 112, &ISensorController::doIaCmd, "KEY_HLC_SWITCH", "&ISensorController::doIaCmd"},
    {113, 113, &ISensorController::doIaCmd, "KEY_HLC_STRG", "&ISensorController::doIaCmd"},
    {128, 128, &ISensorController::doIaCmd, "KEY_BLC_SWITCH", "&ISensorController::doIaCmd"},
    {129, 129, &ISensorController::doIaCmd, "KEY_BLC_MODE", "&ISensorController::doIaCmd"},
    {130, 130, &ISensorController::doIaCmd, "KEY_BLC_STRG", "&ISensorController::doIaCmd"},
    {2416, 2416, &ISensorController::doDIS, "KEY_ANTI_SHAKE_SWITCH", "&ISensorController::doDIS"},
    {2417, 2417, &ISensorController::doIaCmd, "KEY_ANTI_SHAKE_STRG", "&ISensorController::doIaCmd"},
    {2400, 2400, &ISensorController::doIaCmd, "KEY_DEFLG_SWITCH", "&ISensorController::doIaCmd"},
    {2401, 2401, &ISensorController::doIaCmd, "KEY_DEFLG_STRG", "&ISensorController::doIaCmd"},
    {176, 176, &ISensorController::doIaCmd, "KEY_IN_OUT_SIDE", "&ISensorController::doIaCmd"},
    {2384, 2384, &ISensorController::doMirror, "KEY_MIRROR", "&ISensorController::doMirror"},
    {2385, 2385, &ISensorController::doBeaway, "KEY_BEAWAY", "&ISensorController::doBeaway"},
    {145, 145, &ISensorController::doDNThr, "KEY_DTN_THR", "&ISensorController::doDNThr"},
    {146, 146, &ISensorController::doDNThr, "KEY_NTD_THR", "&ISensorController::doDNThr"},
    {154, 154, &ISensorController::doDNThr, "KEY_DN_SENSITIVITY", "&ISensorController::doDNThr"},
    {149, 149, &ISensorController::doDNTime, "KEY_DTN_H", "&ISensorController::doDNTime"},
    {150, 150, &ISensorController::doDNTime, "KEY_DTN_M", "&ISensorController::doDNTime"},
    {151, 151, &ISensorController::doDNTime, "KEY_NTD_H", "&ISensorController::doDNTime"},
    {152, 152, &ISensorController::doDNTime, "KEY_NTD_M", "&ISensorController::doDNTime"},
    {1536, 1536, &ISensorController::doIaCmd, "KEY_AUTO_FOCUS_MODE", "&ISensorController::doIaCmd"},
    {1537, 1537, &ISensorController::doIaCmd, "KEY_AUTO_FOCUS_NEAR_LIMIT", "&ISensorController::doIaCmd"},
    {1538, 1538, &ISensorController::doIaCmd, "KEY_AUTO_FOCUS_SENSITIVITY", "&ISensorController::doIaCmd"},
    {1539, 1539, &ISensorController::doIaCmd_User, "KEY_AUTO_FOCUS_ONCE", "&ISensorController::doIaCmd_User"},
    {1616, 1616, &ISensorController::doIaCmd_User, "KEY_LENS_RESET", "&ISensorController::doIaCmd_User"},
    {1570, 1570, &ISensorController::doIaCmd_User, "KEY_ZOOM_OUT", "&ISensorController::doIaCmd_User"},
    {1569, 1569, &ISensorController::doIaCmd_User, "KEY_ZOOM_IN", "&ISensorController::doIaCmd_User"},
    {1553, 1553, &ISensorController::doIaCmd_User, "KEY_FOCUS_NEAR", "&ISensorController::doIaCmd_User"},
    {1554, 1554, &ISensorController::doIaCmd_User, "KEY_FOCUS_FAR", "&ISensorController::doIaCmd_User"},
    {1584, 1584, &ISensorController::doIaCmd, "KEY_DIGITAL_ZOOM", "&ISensorController::doIaCmd"},
    {1571, 1571, &ISensorController::doIaCmd, "KEY_MZOOM_SPEED", "&ISensorController::doIaCmd"},
    {8000, 0, nullptr, "KEY_SCHEME_MODE", "NULL"},
    {8001, 0, nullptr, "KEY_SCHEME_START_HOUR", "NULL"},
    {8002, 0, nullptr, "KEY_SCHEME_START_MIN", "NULL"},
    {8003, 0, nullptr, "KEY_SCHEME_END_HOUR", "NULL"},
    {8004, 0, nullptr, "KEY_SCHEME_END_MIN", "NULL"},
    {10, 0, nullptr, "KEY_EMPTY1", "NULL"},
    {11, 0, nullptr, "KEY_EMPTY2", "NULL"},
    {1552, 1552, &ISensorController::doIaCmd, "KEY_MF_POSITION", "&ISensorController::doIaCmd"},
    {1568, 1568, &ISensorController::doIaCmd, "KEY_MZ_POSITION", "&ISensorController::doIaCmd"},
    {2432, 2432, &ISensorController::doImageAdjust, "KEY_CAP_OFF_ADJ_DIRECTION", "&ISensorController::doImageAdjust"},
    {2433, 2433, &ISensorController::doIaCmd, "KEY_CAP_OFF_ADJ_STEP", "&ISensorController::doIaCmd"},
    {2434, 2434, &ISensorController::doIaCmd, "KEY_CAP_OFF_ADJ_H_MIN", "&ISensorController::doIaCmd"},
    {2435, 2435, &ISensorController::doIaCmd, "KEY_CAP_OFF_ADJ_H_MAX", "&ISensorController::doIaCmd"},
    {2436, 2436, &ISensorController::doImageAdjust, "KEY_CAP_OFF_ADJ_H_CUR", "&ISensorController::doImageAdjust"},
    {2437, 2437, &ISensorController::doIaCmd, "KEY_CAP_OFF_ADJ_V_MIN", "&ISensorController::doIaCmd"},
    {2438, 2438, &ISensorController::doIaCmd, "KEY_CAP_OFF_ADJ_V_MAX", "&ISensorController::doIaCmd"},
    {2439, 2439, &ISensorController::doImageAdjust, "KEY_CAP_OFF_ADJ_V_CUR", "&ISensorController::doImageAdjust"},
    {2497, 2464, &ISensorController::doIaCmd_User, "KEY_SENSOR_FPS", "&ISensorController::doIaCmd_User"},
    {2512, 2512, &ISensorController::doIaCmd, "KEY_FREEZE", "&ISensorController::doIaCmd"},
    {2528, 2528, &ISensorController::doIaCmd, "KEY_GAMMA", "&ISensorController::doIaCmd"},
    {2560, 2560, &ISensorController::doIaCmd, "KEY_DN_AF_MODE", "&ISensorController::doIaCmd"},
    {8201, 8201, &ISensorController::doIaCmd, "KEY_NONE_COLOR_MODE", "&ISensorController::doIaCmd"},
    {8202, 8202, &ISensorController::doIaCmd, "KEY_DVE_MODE", "&ISensorController::doIaCmd"},
    {8203, 8203, &ISensorController::doIaCmd, "KEY_AUTO_TIME", "&ISensorController::doIaCmd"},
    {8209, 8209, &ISensorController::doIaCmd, "KEY_AUTO_TEMPR", "&ISensorController::doIaCmd"},
    {8204, 8204, &ISensorController::doIaCmd, "KEY_CONTROL_FFC_MODE", "&ISensorController::doIaCmd"},
    {8205, 8205, &ISensorController::doIaCmd, "KEY_IMAGES_ADJUST", "&ISensorController::doIaCmd"},
    {8206, 8206, &ISensorController::doIaCmd, "KEY_IMAGES_REGULATE", "&ISensorController::doIaCmd"},
    {8207, 8207, &ISensorController::doIaCmd, "KEY_FOCUS_SPEED_LEVEL", "&ISensorController::doIaCmd"},
    {8208, 8208, &ISensorController::doIaCmd, "KEY_DVE_TYPE", "&ISensorController::doIaCmd"},
    {8211, 8211, &ISensorController::doIaCmd, "KEY_SHUTTER_ADJUST", "&ISensorController::doIaCmd"},
    {8212, 8212, &ISensorController::doIaCmd_User, "KEY_BACKGROUND_ADJUST", "&ISensorController::doIaCmd_User"},
    {8217, 8217, &ISensorController::doIaCmd, "KEY_TEMPERATURE_STRIP_SWITCH", "&ISensorController::doIaCmd"},
    {8231, 8231, &ISensorController::doIaCmd_User, "IA_CMD_UI_SHUTTER_RESET", "&ISensorController::doIaCmd_User"},
    {9000, 9000, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_STITCH_DIST", "&ISensorController::doIaCmd_PanoTuning"},
    {9001, 9001, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_SAVE", "&ISensorController::doIaCmd_PanoTuning"},
    {9002, 9002, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_RESET", "&ISensorController::doIaCmd_PanoTuning"},
    {9003, 9003, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_PREVIEW", "&ISensorController::doIaCmd_PanoTuning"},
    {9004, 9004, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_ADJUST_EN", "&ISensorController::doIaCmd_PanoTuning"},
    {9005, 9005, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_ID", "&ISensorController::doIaCmd_PanoTuning"},
    {9101, 9101, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_ADJUST_EN_1", "&ISensorController::doIaCmd_PanoTuning"},
    {9102, 9102, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_YAW_1", "&ISensorController::doIaCmd_PanoTuning"},
    {9103, 9103, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_PITCH_1", "&ISensorController::doIaCmd_PanoTuning"},
    {9104, 9104, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_ROLL_1", "&ISensorController::doIaCmd_PanoTuning"},
    {9105, 9105, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_OFFSETX_1", "&ISensorController::doIaCmd_PanoTuning"},
    {9106, 9106, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_OFFSETY_1", "&ISensorController::doIaCmd_PanoTuning"},
    {9201, 9201, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_ADJUST_EN_2", "&ISensorController::doIaCmd_PanoTuning"},
    {9202, 9202, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_YAW_2", "&ISensorController::doIaCmd_PanoTuning"},
    {9203, 9203, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_PITCH_2", "&ISensorController::doIaCmd_PanoTuning"},
    {9204, 9204, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_ROLL_2", "&ISensorController::doIaCmd_PanoTuning"},
    {9205, 9205, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_OFFSETX_2", "&ISensorController::doIaCmd_PanoTuning"},
    {9206, 9206, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_OFFSETY_2", "&ISensorController::doIaCmd_PanoTuning"},
    {9301, 9301, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_ADJUST_EN_3", "&ISensorController::doIaCmd_PanoTuning"},
    {9302, 9302, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_YAW_3", "&ISensorController::doIaCmd_PanoTuning"},
    {9303, 9303, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_PITCH_3", "&ISensorController::doIaCmd_PanoTuning"},
    {9304, 9304, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_ROLL_3", "&ISensorController::doIaCmd_PanoTuning"},
    {9305, 9305, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_OFFSETX_3", "&ISensorController::doIaCmd_PanoTuning"},
    {9306, 9306, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_OFFSETY_3", "&ISensorController::doIaCmd_PanoTuning"},
    {9401, 9401, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_ADJUST_EN_4", "&ISensorController::doIaCmd_PanoTuning"},
    {9402, 9402, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_YAW_4", "&ISensorController::doIaCmd_PanoTuning"},
    {9403, 9403, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_PITCH_4", "&ISensorController::doIaCmd_PanoTuning"},
    {9404, 9404, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_ROLL_4", "&ISensorController::doIaCmd_PanoTuning"},
    {9405, 9405, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_OFFSETX_4", "&ISensorController::doIaCmd_PanoTuning"},
    {9406, 9406, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_OFFSETY_4", "&ISensorController::doIaCmd_PanoTuning"},
};

// Number of filled rows, so the last valid index is 137. A new row in the library's table needs a
// change here and an entry at the same place in kExpectedRows; indexes in the lookup cases move if
// it is inserted before them.
constexpr u32 kRows = 138;
// Rows allocated by the first build, which leaves 150 - 138 = 12 spare rows after the table.
// RowsBeyondTheTableStayZero reads all of them, so a value above the real allocation would make it
// read past the end.
constexpr u32 kCapacity = 150;

// Gives each test a controller of its own, so the test that builds the table again cannot affect
// the others.
class KeyCmdTable : public ::testing::Test {
protected:
    // The list of KeyVal is empty because these tests depend on the table alone and not on any
    // setting.
    ManualController m_manual{std::vector<KeyVal>{}};
    // Bound to the object inside m_manual, so it has to be declared after it: members are
    // initialised in the order of their declaration.
    ISensorController& c = m_manual.controller();
};

} // namespace

// Order counts as well as content, since lookups return the index of a row. Swapping two rows
// fails here even if every key is still present.
TEST_F(KeyCmdTable, EveryRowMatchesTheVocabularyInOrder)
{
    // The two size checks are fatal because the loop indexes both arrays up to kRows; going on
    // after a mismatch could read past the end of the shorter one.
    ASSERT_EQ(std::size(kExpectedRows), kRows);
    ASSERT_EQ(Probe::keyCmdNum(c), kRows);
    const keycmd* table = Probe::keyCmdMap(c);
    // Also fatal, as every step of the loop reads through this pointer.
    ASSERT_NE(table, nullptr);
    for (u32 i = 0; i < kRows; ++i) {
        const ExpectedRow& want = kExpectedRows[i];
        const keycmd& row = table[i];
        // Adds the index and name of the row to each failure below. The values alone would not
        // tell which of the 138 rows is wrong.
        SCOPED_TRACE("row " + std::to_string(i) + " " + want.key_name);
        EXPECT_EQ(row.key, want.key);
        EXPECT_EQ(row.ia_cmd, want.ia_cmd);
        // A failure here prints only that the condition is false; the trace and the func_name
        // check tell which handler was meant. For rows without a handler both sides are null
        // member pointers, which compare equal.
        EXPECT_TRUE(row.func == want.func);
        // Compares the characters. A plain equality check would compare the address of the row's
        // array with that of the literal and fail.
        EXPECT_STREQ(row.key_name, want.key_name);
        EXPECT_STREQ(row.func_name, want.func_name);
    }
}

TEST_F(KeyCmdTable, RowsBeyondTheTableStayZero)
{
    // The first build allocates the full capacity; the rows after the table are never filled.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(Probe::keyCmdMap(c) + kRows);
    // 12 rows in bytes. The row offset was added before the cast, so it counts in rows, while the
    // loop below counts in single bytes.
    const size_t spare = (kCapacity - kRows) * sizeof(keycmd);
    // Going by bytes covers every field and any padding between them. The check is fatal, so one
    // stray row gives one message and not one for each of its bytes.
    for (size_t b = 0; b < spare; ++b)
        ASSERT_EQ(bytes[b], 0u) << "byte " << b << " after the table";
    const keycmd& first = Probe::keyCmdMap(c)[0];
    // Takes the text up to its terminator: 14 characters for KEY_BRIGHTNESS.
    const std::string name(first.key_name);
    // Starts at the terminator, index 14, and runs to the end of the array, so the unused part of
    // a name inside the table is zero as well. Lookup results differ in this:
    // CopyStopsAtTheTerminators shows that their tails keep the caller's old bytes.
    for (size_t b = name.size(); b < sizeof(first.key_name); ++b)
        ASSERT_EQ(first.key_name[b], '\0') << "key_name byte " << b;
}

TEST_F(KeyCmdTable, KeysAreUnique)
{
    // insert() reports in its second member whether the key was new, so a duplicate fails at its
    // second row and is named in the message. A lookup gives a single index, so with two equal
    // keys one row could not be reached. Command numbers are left out on purpose: 83 is the
    // command of key 17 and also a key itself.
    std::set<u32> keys;
    for (u32 i = 0; i < Probe::keyCmdNum(c); ++i)
        EXPECT_TRUE(keys.insert(Probe::keyCmdMap(c)[i].key).second) << "key " << Probe::keyCmdMap(c)[i].key;
}

TEST_F(KeyCmdTable, LookupSearchesKeysOnly)
{
    struct Case {
        u32 key;
        // Expected return value: the position of the row in the table, or -1 for a miss. The
        // remaining fields have a meaning only for a hit.
        int index;
        u32 ia_cmd;
        SensorHandler func;
        const char* key_name;
        const char* func_name;
    };
    // The first and last rows mark both ends of the search. Keys 17 and 83 form a trap: row 14 has
    // command 83, but looking up 83 must give row 13, whose key is 83 and whose command is 85. Key
    // 8000 shows that a row without a handler is still found, so a caller cannot take a hit as
    // proof that func can be called.
    const Case cases[] = {
        {34, 0, 34, &ISensorController::doIaCmd, "KEY_BRIGHTNESS", "&ISensorController::doIaCmd"},
        {9406, 137, 9406, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_OFFSETY_4",
         "&ISensorController::doIaCmd_PanoTuning"},
        {17, 14, 83, &ISensorController::doIaCmd_User, "KEY_IRIS_UP", "&ISensorController::doIaCmd_User"},
        {83, 13, 85, &ISensorController::doIaCmd, "KEY_IRIS_SIZE", "&ISensorController::doIaCmd"},
        {2497, 91, 2464, &ISensorController::doIaCmd_User, "KEY_SENSOR_FPS", "&ISensorController::doIaCmd_User"},
        {8000, 74, 0, nullptr, "KEY_SCHEME_MODE", "NULL"},
        {2464, -1, 0, nullptr, nullptr, nullptr}, // a command number, not a key
        {0, -1, 0, nullptr, nullptr, nullptr},    // the zero rows after the table are not searched
        {5000, -1, 0, nullptr, nullptr, nullptr},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE("key " + std::to_string(row.key));
        keycmd out;
        // Fills the result with a pattern that no row contains, so that any write by the lookup
        // can be seen.
        std::memset(&out, 0x5A, sizeof(out));
        // Kept as the reference for a miss, where the lookup has to leave the whole structure as
        // it was.
        keycmd before = out;
        // The lookup returns the index and copies the row into out, so both are checked.
        const int index = c.findFromKeyCmdMap(Probe::keyCmdMap(c), row.key, out);
        EXPECT_EQ(index, row.index);
        if (row.index < 0) {
            // Compares the raw bytes, which also catches a partial copy, for example a key written
            // before the search has failed.
            EXPECT_EQ(std::memcmp(&out, &before, sizeof(out)), 0) << "a miss leaves out untouched";
            // The rest of a miss case holds only fillers, and out still holds the pattern, so the
            // comparisons below would make no sense.
            continue;
        }
        EXPECT_EQ(out.key, row.key);
        EXPECT_EQ(out.ia_cmd, row.ia_cmd);
        // For key 8000 this compares two null pointers, so it also checks that the copy replaced
        // the pattern with a real null.
        EXPECT_TRUE(out.func == row.func);
        EXPECT_STREQ(out.key_name, row.key_name);
        EXPECT_STREQ(out.func_name, row.func_name);
    }
}

// Pins how the names reach the caller: character by character up to and including the terminator.
// Copying the whole structure or padding with zeros would change the bytes behind it.
TEST_F(KeyCmdTable, CopyStopsAtTheTerminators)
{
    keycmd out;
    // The fill is a printable letter, so the untouched tail is easy to read in a failure message.
    std::memset(&out, 'Z', sizeof(out));
    // Fatal, since after a miss out would hold nothing but the fill. Key 34 is in row 0.
    ASSERT_EQ(c.findFromKeyCmdMap(Probe::keyCmdMap(c), 34, out), 0);
    // A std::string and not a literal: adding '\0' to it appends a character, while adding it to a
    // pointer would only move the pointer by zero.
    const std::string keyName = "KEY_BRIGHTNESS";
    const std::string funcName = "&ISensorController::doIaCmd";
    // Built with the full array size, so the terminator and everything behind it take part. The
    // expected text has the same length: 14 characters, 1 terminator and size - 15 letters Z.
    EXPECT_EQ(std::string(out.key_name, sizeof(out.key_name)),
              keyName + '\0' + std::string(sizeof(out.key_name) - keyName.size() - 1, 'Z'));
    // The same for the longer text: 27 characters, 1 terminator and size - 28 letters Z. Checking
    // both arrays shows that each copy stops at its own terminator.
    EXPECT_EQ(std::string(out.func_name, sizeof(out.func_name)),
              funcName + '\0' + std::string(sizeof(out.func_name) - funcName.size() - 1, 'Z'));
}

// A null table is treated as a miss and is not read. Besides the result, the call has to leave a
// message that names the key.
TEST_F(KeyCmdTable, NoTableFindsNothingAndSaysSo)
{
    // Set before the lookup runs and before the capture begins, so the captured text comes from
    // the lookup and not from this preparation.
    m_manual.root().setDebugSign("6\n0\n");
    keycmd out{};
    // Has to exist before the call, because output written earlier is not captured.
    StdoutCapture capture;
    EXPECT_EQ(c.findFromKeyCmdMap(nullptr, 34, out), -1);
    // Searches for the message inside the output, so text in front of it does not matter, but the
    // wording, the key and the line end must match exactly. The wording is part of the expected
    // output; correcting it here alone would break the test.
    EXPECT_NE(capture.text().find("cand not find key-cmd while key=34\n"), std::string::npos);
}

TEST_F(KeyCmdTable, RebuildKeepsOneFullTable)
{
    // init after a reset builds again with the capacity left at the row count.
    Probe::buildKeyCmdMap(c);
    // The fixture has already built the table once. A second build that appended its rows would
    // give 276, and one that lost rows to the smaller capacity would give fewer than 138.
    ASSERT_EQ(Probe::keyCmdNum(c), kRows);
    keycmd out{};
    // The last row is the first to go missing if the capacity is one too small, so finding it at
    // index 137 shows that all rows fit. The table is asked for again after the rebuild and not
    // kept from before, as the build may have replaced its memory.
    EXPECT_EQ(c.findFromKeyCmdMap(Probe::keyCmdMap(c), 9406, out), 137);
}
