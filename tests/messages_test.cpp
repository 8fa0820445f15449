// The controller's own message texts: what each operation prints, under which class and function.
#include <cctype>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GavrelTime.h"
#include "RunningController.h"
#include "SensorControllerProbe.h"
#include "SimIsp.h"
#include "sensor.h"

namespace {

namespace fs = std::filesystem;
using Probe = SensorControllerProbe;

// Checks console output from a table: each row pairs an action on the controller with the messages
// it must print. For each row the test starts a fresh RunningController, captures standard output
// while the action runs, fills in the fields known only afterwards, and searches for the messages
// one after another. findMessage rebuilds the exact characters around a text, including colour
// codes and header, and accepts any line number. Output that no row lists is skipped over, so a
// row proves presence and order, not that nothing else was printed.
constexpr int kChannel = 0;
constexpr int kNight = 1;
constexpr int kRuleByTime = 1;
constexpr int kRuleByDN = 2;
// The expected text "ia_ret=-1" repeats this value, so the two have to change together.
constexpr int kRefused = -1;
constexpr int kBeawayOn = 1;

// Debug messages need level 6; the texts printed whatever the level are checked at the default.
constexpr char kDebugLevel[] = "6\n";
// Rows at this level list only failed checks and plain standard output, since their debug messages
// would not appear.
constexpr char kDefaultLevel[] = "1\n";

// Every operation checked here lives in the controller's unit.
constexpr char kUnit[] = "ISensorController.cpp";
// Closes each coloured block and is also the first half of colourPrefix, so adjacent blocks show
// this sequence twice in a row.
constexpr char kColourReset[] = "\e[0m";
// Follows the condition's text directly, with no newline between them; the line break comes at the
// end of the suffix.
constexpr char kFailedCheckSuffix[] = "   ~~~Assertion failed.\n";

// Filled in once the action has run: the records of a scheme file, the device root, and the
// current scheme as pair text.
constexpr char kRecordsField[] = "{records}";
// The device root differs from run to run, so a message that prints a path can only be completed
// from the running controller.
constexpr char kRootField[] = "{root}";
constexpr char kSchemeField[] = "{scheme}";

// Selects the framing that findMessage expects around a text. A new kind also needs a row in
// kKinds, or kindRow treats it as a debug message.
enum class Kind { Debug, Error, Warn, FailedCheck, Plain, Stdout };

struct KindRow {
    Kind kind;
    const char* tag; // nullptr: no header line
    int colour;
    bool colourBlock; // written between a colour prefix and the reset
};

// Only failed checks use a colour other than 0. The last two kinds have no header and differ in
// whether colour codes surround the text.
constexpr KindRow kKinds[] = {
    {Kind::Debug, "[sensor dbg]", 0, true},
    {Kind::Error, "[sensor err]", 0, true},
    {Kind::Warn, "[sensor warn]", 0, true},
    {Kind::FailedCheck, "[sensor assert]", 31, true},
    {Kind::Plain, nullptr, 0, true},   // a debug print without header
    {Kind::Stdout, nullptr, 0, false}, // printed as it is, whatever the level
};

// Falls back to the first row, Debug, for a kind without an entry; all six kinds have one.
const KindRow& kindRow(Kind kind)
{
    for (const KindRow& row : kKinds) {
        if (row.kind == kind)
            return row;
    }
    return kKinds[0];
}

// One expected print. Its text may still contain fields in braces, which filled replaces after the
// action has run.
struct Message {
    Kind kind;
    std::string fun;   // the header's function (kinds with a header only)
    std::string text;  // for a failed check: the condition's text
    std::string extra; // for a failed check: the extra message
};

Message dbg(const std::string& fun, const std::string& text) { return {Kind::Debug, fun, text, ""}; }
Message err(const std::string& fun, const std::string& text) { return {Kind::Error, fun, text, ""}; }
Message warn(const std::string& fun, const std::string& text) { return {Kind::Warn, fun, text, ""}; }
// The condition is compared character by character with the printed expression, so renaming a
// variable inside a checked expression breaks the row. With the default extra, the second coloured
// block is empty but still expected.
Message check(const std::string& fun, const std::string& condition, const std::string& extra = "")
{
    return {Kind::FailedCheck, fun, condition, extra};
}
Message plain(const std::string& text) { return {Kind::Plain, "", text, ""}; }
Message out(const std::string& text) { return {Kind::Stdout, "", text, ""}; }

// One case of the table. The name appears only in failure output, and the action gets a started
// controller whose worker is stopped, unless startsController is set.
struct Row {
    const char* name;
    const char* debugSign;
    bool startsController; // the action itself starts the controller (start-up texts)
    std::function<void(RunningController&)> action;
    std::vector<Message> messages; // in the order they are printed
};

// For 31 this yields a reset followed by the code for 31, so no earlier colour carries over into
// the block.
std::string colourPrefix(int colour) { return "\e[0m\e[" + std::to_string(colour) + "m"; }

// The end of the first whole message at or after from, or npos. The header's line number is
// any decimal.
size_t findMessage(const std::string& text, const Message& m, size_t from)
{
    const KindRow& row = kindRow(m.kind);
    // Without framing the text is matched wherever it occurs, even inside other output, so such
    // texts need to be distinctive.
    if (!row.colourBlock) {
        const size_t at = text.find(m.text, from);
        return at == std::string::npos ? at : at + m.text.size();
    }
    // Prefix and reset belong to the match, so a longer message that merely contains the text does
    // not count.
    if (row.tag == nullptr) {
        const std::string block = colourPrefix(row.colour) + m.text + kColourReset;
        const size_t at = text.find(block, from);
        return at == std::string::npos ? at : at + block.size();
    }
    // Ends right before the line number, which the loop below reads digit by digit.
    const std::string head = colourPrefix(row.colour) + row.tag + " file:" + kUnit + " fun:" + m.fun + " line:";
    // The newline ends the header line, so a header such as "fun:init line:120" is followed by the
    // text on a line of its own.
    std::string body = "\n" + m.text;
    // A failed check prints two coloured blocks: the condition with its suffix, then the extra
    // message. The reset added after this closes the second one.
    if (m.kind == Kind::FailedCheck)
        body += kFailedCheckSuffix + std::string(kColourReset) + colourPrefix(row.colour) + m.extra;
    body += kColourReset;
    // One function can print several messages with the same header, as init does at start-up. When
    // the body differs, the search goes on from the next character instead of giving up.
    for (size_t at = text.find(head, from); at != std::string::npos; at = text.find(head, at + 1)) {
        size_t end = at + head.size();
        const size_t digits = end;
        // The cast matters because isdigit is undefined for negative char values.
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
            ++end;
        // At least one digit is required. If the text stops before the body is complete, compare
        // sees a shorter string and reports a difference.
        if (end > digits && text.compare(end, body.size(), body) == 0)
            return end + body.size();
    }
    return std::string::npos;
}

// Used for failure output only. It leaves out the colour codes, so the captured text printed
// beside it looks different from this form.
std::string describe(const Message& m)
{
    const KindRow& row = kindRow(m.kind);
    std::string d = row.tag != nullptr ? std::string(row.tag) + " fun:" + m.fun + " " : std::string("untagged ");
    d += "\"" + m.text + "\"";
    if (m.kind == Kind::FailedCheck)
        d += " with extra \"" + m.extra + "\"";
    return d;
}

void replaceAll(std::string& text, const std::string& field, const std::string& value)
{
    // Resumes behind the inserted value, so a value that contains the field again cannot cause an
    // endless loop. The field itself must not be empty, since an empty one is found at every
    // position.
    for (size_t at = text.find(field); at != std::string::npos; at = text.find(field, at + value.size()))
        text.replace(at, field.size(), value);
}

// Builds the form that setParameters reads, for example (34,61)(1584,2).
std::string pairText(const std::vector<KeyVal>& records)
{
    std::string text;
    for (const KeyVal& kv : records)
        text += "(" + std::to_string(kv.key) + "," + std::to_string(kv.value) + ")";
    return text;
}

// The record count as the scheme files hold it (the first one that exists).
std::string schemeFileRecords(RunningController& run)
{
    // Takes the first file that exists because a row may have removed one: the last row deletes
    // the file of scheme 0 and still needs the count.
    for (int s = 0; s < static_cast<int>(run.schemeSum()); ++s) {
        // The file consists of bare records, so its size divided by the size of one record is the
        // count.
        if (run.root().exists(run.schemeFilePath(s)))
            return std::to_string(run.schemeFileBytes(s).size() / sizeof(KeyVal));
    }
    // Ends up inside the expected text, so a row that uses {records} fails with the reason in
    // view.
    return "no scheme file";
}

Message filled(Message m, RunningController& run)
{
    // Only the text and the extra message can hold fields; the function name is used as written.
    // The message is a copy, so the table's row stays unchanged.
    for (std::string* text : {&m.text, &m.extra}) {
        replaceAll(*text, kRecordsField, schemeFileRecords(run));
        replaceAll(*text, kRootField, run.root().path());
        // Only rows that name it read the current scheme, which then exists.
        if (text->find(kSchemeField) != std::string::npos)
            replaceAll(*text, kSchemeField, pairText(run.scheme(run.curScheme())));
    }
    return m;
}

// Only scheme 2 has a window, 08:00 to 18:00.
void onlySchemeTwoWindow(RunningController& run)
{
    // Emptying every window first leaves scheme 2 as the sole candidate, whatever windows the
    // schemes started with.
    for (int s = 0; s < static_cast<int>(run.schemeSum()); ++s)
        run.setWindow(s, 0, 0, 0, 0);
    run.setWindow(2, 8, 0, 18, 0);
}

// Shared by the pair text row and the refused switch row. For this key the key number and the
// command are both 34.
const std::string kBrightnessSet =
    "====================== set KEY_BRIGHTNESS (34,61) func:&ISensorController::doIaCmd ia_cmd:34 "
    "=====================\n";

// Messages that an action also prints but a row leaves out are tolerated. A text must therefore be
// listed here to be protected, and the listed ones must follow the order of printing.
std::vector<Row> rows()
{
    return {
        {"first start-up",
         kDebugLevel,
         true,
         [](RunningController& run) { run.start(); },
         {dbg("init", "m_nKeyCmdNum(150), m_nKeyValNum({records})\n"), dbg("switch_to", "switch_to(): -1 -> 0\n"),
          dbg("init", "ISensorController::initSensor  success\n")}},
        {"start-up with a version file that cannot be written",
         kDebugLevel,
         true,
         [](RunningController& run) {
             // A directory at the version file's path makes writing that file fail, and it has to
             // exist before start. The expected messages show that start-up still reports success
             // after the failed check.
             fs::create_directories(run.root().file(kVersionFile));
             run.start();
         },
         {warn("init", "check the sensor version,   local(0) --> libtarvix.so(8), source the cmd: rm -rf "
                       "/mnt/mtd/code/config*/sensor*\n"),
          check("init", "SNS_SUCCESS == setVersion(m_nVersion)", "m_nVersion(8)\n"),
          dbg("init", "ISensorController::initSensor  success\n")}},
        {"factory reset restarts with the built table",
         kDebugLevel,
         false,
         [](RunningController& run) { run.controller().resetParameters(); },
         {dbg("resetParameters", "resetting\n"), dbg("switch_to", "switch_to(): 0 -> 4\n"),
          dbg("init", "m_nKeyCmdNum(138), m_nKeyValNum({records})\n"), dbg("switch_to", "switch_to(): -1 -> 0\n"),
          dbg("init", "ISensorController::initSensor  success\n")}},
        {"pair text with a key the scheme lacks",
         kDebugLevel,
         false,
         [](RunningController& run) { run.controller().setParameters("(34,61)(1584,2)", true); },
         {dbg("setParameters", "p_Parameters1111111111((34,61)(1584,2))\n"), dbg("setParameters", kBrightnessSet),
          dbg("setParameters", "====================== set KEY_DIGITAL_ZOOM (1584,2) func:&ISensorController::doIaCmd "
                               "ia_cmd:1584 =====================\n"),
          dbg("setParameters", "SET_KEY_VAL FAILED, m_nCurScheme(0), p_pKeyval[1].key(1584), p_pKeyval[1].value(2),  "
                               "maybe jixin\n")}},
        {"one value of a key the table lacks",
         kDebugLevel,
         false,
         [](RunningController& run) { run.controller().setParameter(5000, 7, true); },
         {dbg("setParameter", "p_Parameters22222222222(5000, 7)\n"), plain("cand not find key-cmd while key=5000\n"),
          check("setParameters", "-1 != findFromKeyCmdMap(m_pKeyCmdMap, p_pKeyval[i].key, stKeyCmdTmp)",
                "p_pKeyval[0].key(5000)"),
          dbg("setParameters", "not find (5000) \n"),
          dbg("setParameters", "====================== set unknow key (5000,7) func:ISensorController::doIaCmd "
                               "ia_cmd:5000 =====================\n"),
          dbg("setParameters", "SET_KEY_VAL FAILED, m_nCurScheme(0), p_pKeyval[0].key(5000), p_pKeyval[0].value(7),  "
                               "maybe jixin\n")}},
        {"key whose command differs from the key",
         kDebugLevel,
         false,
         [](RunningController& run) { run.controller().setParameter(KEY_WHITE_SWITCH, 1, false); },
         {dbg("setParameters", "====================== set KEY_WHITE_SWITCH (170,1) func:&ISensorController::doIaCmd "
                               "ia_cmd:168 =====================\n")}},
        {"value the current scheme already holds",
         kDebugLevel,
         false,
         [](RunningController& run) {
             // Puts 61 into scheme 0 beforehand, so the same value set through the controller is
             // recognised as already held. The message shows last scheme -1 because no switch has
             // taken place yet.
             run.setValue(0, KEY_BRIGHTNESS, 61);
             run.controller().setParameter(KEY_BRIGHTNESS, 61, true);
         },
         {dbg("setParameters", "ignore, (34,61) is newest, m_nFlags.switching_flag(0), m_nLastScheme(-1), "
                               "m_nCurScheme(0)!!!\n")}},
        {"switch between schemes that agree",
         kDebugLevel,
         false,
         [](RunningController& run) {
             // Both schemes hold 61, so moving from 0 to 1 leaves nothing to send for this key.
             // The flag in the message is 1 here because the ignoring happens during a switch.
             run.setValue(0, KEY_BRIGHTNESS, 61);
             run.setValue(1, KEY_BRIGHTNESS, 61);
             run.controller().setParamScheme(1);
         },
         {dbg("switch_to", "switch_to(): 0 -> 1\n"),
          dbg("setParameters", "ignore, (34,61) is newest, m_nFlags.switching_flag(1), m_nLastScheme(0), "
                               "m_nCurScheme(1)!!!\n")}},
        {"switch stopped by a refused record",
         kDebugLevel,
         false,
         [](RunningController& run) {
             // Gives scheme 2 a brightness that has to be sent on the switch, so the refusal below
             // is reached. Three layers of messages follow: the attempt, the error with the
             // layer's result, and the failed check in switch_to, where the current scheme already
             // reads 2.
             run.setValue(2, KEY_BRIGHTNESS, 61);
             simisp::failCommand(kChannel, KEY_BRIGHTNESS, IA_CMD_OPT_SET, kRefused);
             run.controller().setParamScheme(2);
         },
         {dbg("switch_to", "switch_to(): 0 -> 2\n"), dbg("setParameters", kBrightnessSet),
          err("setParameters", "set KEY_BRIGHTNESS (34,61) func:&ISensorController::doIaCmd ia_cmd:34 ~~~failed "
                               "ia_ret=-1\n"),
          check("switch_to", "SNS_SUCCESS == setParameters(m_ppUserKeyVal[m_nCurScheme], m_nKeyValSum, true)",
                "m_nCurScheme(2) m_nKeyValSum({records})\n")}},
        {"scheme index beyond the factory set",
         kDebugLevel,
         false,
         [](RunningController& run) {
             // User schemes have the indexes 0 to 3 and the factory set comes next at 4, so with a
             // schemeSum of 4 this is 5, the first index that names nothing.
             const u32 beyondFactory = run.schemeSum() + 1;
             run.locked([&] {
                 u32 v = 0;
                 run.controller().getKeyValFromCache(beyondFactory, KEY_BRIGHTNESS, v);
             });
         },
         {plain("can not find val, invalid sheme(5) \n")}},
        {"day/night rule at night",
         kDebugLevel,
         false,
         [](RunningController& run) {
             run.controller().setParameter(KEY_SCHEME_MODE, kRuleByDN, true);
             // The rule must be stored and night reported before sensorThread runs. It is called
             // directly in the test's own thread, as the worker is stopped, and picks scheme 1.
             simisp::setDayNight(kChannel, kNight);
             run.controller().sensorThread();
         },
         {dbg("sensorThread", "SCHEME: auto switch_to(1)\n"), dbg("switch_to", "switch_to(): 0 -> 1\n")}},
        {"time rule inside scheme 2's window",
         kDebugLevel,
         false,
         [](RunningController& run) {
             run.controller().setParameter(KEY_SCHEME_MODE, kRuleByTime, true);
             onlySchemeTwoWindow(run);
             // 12:00 falls inside 08:00 to 18:00, the only window left, so the time rule has to
             // choose scheme 2.
             GVDeviceTime::pin(12, 0);
             run.controller().sensorThread();
         },
         {dbg("sensorThread", "SCHEME: auto switch_to(2)\n"), dbg("switch_to", "switch_to(): 0 -> 2\n")}},
        {"one-shot action while a switch is marked",
         kDebugLevel,
         false,
         [](RunningController& run) {
             // Imitates a switch in progress without performing one; under this mark the one-shot
             // focus is dropped. The mark is taken back afterwards so that it does not outlast the
             // action.
             Probe::setFlags(run.controller(), ISensorController::switching_flag);
             run.controller().setParameter(KEY_AUTO_FOCUS_ONCE, 1, false);
             Probe::clearFlags(run.controller(), ISensorController::switching_flag);
         },
         {dbg("doIaCmd_User", "ignored auto focus once !!!\n")}},
        {"wide dynamic range refused by the layer",
         kDebugLevel,
         false,
         [](RunningController& run) {
             // The layer refuses the set inside doIaCmd, but the failed check carries the name of
             // the calling function, doHwdr. The image adjustment row follows the same pattern.
             simisp::failCommand(kChannel, KEY_WDR_MODE, IA_CMD_OPT_SET, kRefused);
             run.controller().setParameter(KEY_WDR_MODE, 1, false);
         },
         {check("doHwdr", "SNS_SUCCESS == doIaCmd(p_nKey, p_nDir, p_pVal)")}},
        {"image adjustment refused by the layer",
         kDebugLevel,
         false,
         [](RunningController& run) {
             simisp::failCommand(kChannel, KEY_CAP_OFF_ADJ_DIRECTION, IA_CMD_OPT_SET, kRefused);
             run.controller().setParameter(KEY_CAP_OFF_ADJ_DIRECTION, 1, false);
         },
         {check("doImageAdjust", "SNS_SUCCESS == doIaCmd(p_nKey, p_nDir, p_pVal)")}},
        {"anti-shake refused by the video module",
         kDebugLevel,
         false,
         [](RunningController& run) {
             // This key goes to the video module, so the refusal is planted there and not in the
             // layer.
             run.video().failKey(KEY_ANTI_SHAKE_SWITCH, kRefused);
             run.controller().setParameter(KEY_ANTI_SHAKE_SWITCH, 1, false);
         },
         {check("doDIS", "SNS_SUCCESS == notifyToVideo(p_nKey, *(u32*)p_pVal)")}},
        {"panoramic key refused by the video module",
         kDebugLevel,
         false,
         [](RunningController& run) {
             run.video().failKey(KEY_PANO_YAW_1, kRefused);
             run.controller().setParameter(KEY_PANO_YAW_1, 30, false);
         },
         {check("doIaCmd_PanoTuning", "SNS_SUCCESS == notifyToVideo(nKey, nVal)")}},
        {"mirror while beaway is on",
         kDebugLevel,
         false,
         [](RunningController& run) {
             // With beaway on, a requested mirror value of 1 becomes 2 before it is passed on. The
             // next row leaves beaway off, and there 3 stays 3.
             run.setValue(0, KEY_BEAWAY, kBeawayOn);
             run.controller().setParameter(KEY_MIRROR, 1, false);
         },
         {dbg("doMirror", "nMirror(1 --> 2), nBeaway:1\n")}},
        {"mirror refused by the video module",
         kDebugLevel,
         false,
         [](RunningController& run) {
             run.video().failKey(KEY_MIRROR, kRefused);
             run.controller().setParameter(KEY_MIRROR, 3, false);
         },
         {dbg("doMirror", "nMirror(3 --> 3), nBeaway:0\n"),
          check("doMirror", "SNS_SUCCESS == notifyToVideo(p_nKey, nMirror)")}},
        {"beaway with the mirror refused by the video module",
         kDebugLevel,
         false,
         [](RunningController& run) {
             // Setting beaway notifies the video module of a mirror value as well as of beaway
             // itself, each under its own check. This row refuses the first kind and the next row
             // the second.
             run.video().failKey(KEY_MIRROR, kRefused);
             run.controller().setParameter(KEY_BEAWAY, kBeawayOn, false);
         },
         {check("doBeaway", "SNS_SUCCESS == notifyToVideo(IA_CMD_UI_MIRROR, nMirror)")}},
        {"beaway refused by the video module",
         kDebugLevel,
         false,
         [](RunningController& run) {
             run.video().failKey(KEY_BEAWAY, kRefused);
             run.controller().setParameter(KEY_BEAWAY, kBeawayOn, false);
         },
         {check("doBeaway", "SNS_SUCCESS == notifyToVideo(p_nKey, nBeaway)")}},
        {"id list with a key the layer refuses",
         kDefaultLevel,
         false,
         [](RunningController& run) {
             run.setValue(0, KEY_BRIGHTNESS, 61);
             // Key 34 can be answered while 2512 is refused, so the result is (34,61) alone: a
             // failing key is reported and left out without ending the list.
             simisp::failCommand(kChannel, KEY_FREEZE, IA_CMD_OPT_GET, kRefused);
             std::string values;
             run.controller().getParameters("(34,2512)", values);
         },
         {check("getParameter", "SNS_SUCCESS == doIaCmd(p_nKey, IA_CMD_OPT_GET, &p_nVal)",
                "get key(2512) val from 2a err"),
          out("@@ out_Parameters = (34,61) @@\n")}},
        {"whole scheme appended to earlier text",
         kDebugLevel,
         false,
         [](RunningController& run) {
             // Text already in the string is kept and the scheme's pairs are added behind it,
             // which is why the expected message begins with (1,2).
             std::string values = "(1,2)";
             run.controller().getAllParameters(values);
         },
         {dbg("getAllParameters", "current scheme: 0\n(1,2){scheme}\n")}},
        {"allowed values of a shutter",
         kDefaultLevel,
         false,
         [](RunningController& run) {
             // The default of 3 is not among the allowed values 1, 2 and 4, so the printed default
             // must come from its own field and not from the list.
             simisp::setRange(kChannel, KEY_MAX_SHUTTER, 3, {1, 2, 4});
             int nDefault = 0;
             std::string range;
             run.controller().getSensorParamRange(KEY_MAX_SHUTTER, nDefault, range);
         },
         {out("cmd=49 DefaltParam=3 strParamRange=1 2 4\n")}},
        {"dynamic command list refused",
         kDefaultLevel,
         false,
         [](RunningController& run) {
             // Refuses the query for the list of dynamic commands, a different step from the range
             // query that the next row refuses. Each has its own check text.
             simisp::failCommand(kChannel, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, kRefused);
             int nDefault = 0;
             std::string range;
             run.controller().getSensorParamRange(KEY_MAX_SHUTTER, nDefault, range);
         },
         {check("getSensorParamRange", "SNS_SUCCESS == ia_ioctrl_v2(m_nCameraID-1, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, "
                                       "IA_CMD_OPT_GET, (void*)(&dnaCmdList))")}},
        {"range query refused",
         kDefaultLevel,
         false,
         [](RunningController& run) {
             // The summary line is still printed after this refusal, with a default of 0 and an
             // empty range.
             simisp::failCommand(kChannel, KEY_MAX_SHUTTER, IA_CMD_OPT_GET_PARAM_RNAGE, kRefused);
             int nDefault = 0;
             std::string range;
             run.controller().getSensorParamRange(KEY_MAX_SHUTTER, nDefault, range);
         },
         {check("getSensorParamRange",
                "SNS_SUCCESS == doIaCmd(p_nCmd, IA_CMD_OPT_GET_PARAM_RNAGE, (void*)(&stDynamicParam))"),
          out("cmd=49 DefaltParam=0 strParamRange=\n")}},
        {"execution status",
         kDebugLevel,
         false,
         [](RunningController& run) {
             // The message prints the command in hexadecimal, so 34 appears as 0x22.
             simisp::setExecStatus(kChannel, KEY_BRIGHTNESS, 3);
             int nStatus = 0;
             run.controller().getCmdExecStatus(KEY_BRIGHTNESS, nStatus);
         },
         {dbg("getCmdExecStatus",
              "=================  get exec status cmd(0x22)       value(3)   ======================\n")}},
        {"restore of a key the scheme lacks",
         kDebugLevel,
         false,
         [](RunningController& run) { run.controller().restore(5000); },
         {dbg("restore", "p_nKey(5000)\n"),
          check("restore", "-1 != nPos", "restore key(5000) failed! make sure it is sensor ui key \n")}},
        {"reset to the last parameters without the scheme file",
         kDebugLevel,
         false,
         [](RunningController& run) {
             // Without its file, scheme 0 cannot be read back, and the check prints the full path
             // under the device root. The record count is then taken from another scheme's file.
             run.root().remove(run.schemeFilePath(0));
             run.controller().resetToLastParameters();
         },
         {dbg("resetToLastParameters", "\n"),
          check("resetToLastParameters", "SNS_SUCCESS == keyValFromFile(szTmp, m_pstKeyValTmp, m_nKeyValSum)",
                "szTmp({root}/mnt/mtd/code/config_file/sensor0.cfg), m_nKeyValSum({records})\n")}},
    };
}

} // namespace

TEST(MessageTexts, EachOperationPrintsItsTextsUnderTheirClassAndFunction)
{
    for (const Row& row : rows()) {
        // A new controller for every row keeps values, schemes and files changed by one action out
        // of the next.
        RunningController run;
        if (!row.startsController) {
            run.start();
            // A running worker could print into the capture or switch schemes in the middle of an
            // action. Rows that start the controller themselves skip this, since their texts come
            // from the start.
            run.stopWorker();
        }
        // Comes after the start for ordinary rows and before it for start-up rows, because there
        // the action does the starting and its debug texts are wanted.
        run.root().setDebugSign(row.debugSign);
        std::string text;
        {
            // The inner block limits the capture to the action. The text has to be fetched before
            // the block ends, and test output written later is not swallowed.
            StdoutCapture capture;
            row.action(run);
            text = capture.text();
        }
        run.root().removeDebugSign();

        size_t from = 0;
        for (const Message& message : row.messages) {
            // Filled in only now because scheme files and current scheme have to be read as the
            // action left them.
            const Message expected = filled(message, run);
            const size_t end = findMessage(text, expected, from);
            EXPECT_NE(end, std::string::npos) << row.name << ": missing, after the messages before it, "
                                              << describe(expected) << "\ncaptured:\n"
                                              << text;
            if (end == std::string::npos)
                break;
            // Searching on from the end of the last match enforces the order: at first start-up,
            // the switch from -1 to 0 counts only behind the line with the key counts. After a
            // miss the rest of the row is skipped, as there is no position to continue from, but
            // later rows still run.
            from = end;
        }
    }
}
