// Shutter stepping through the layer's allowed values, the exclusive light switches, and the
// white-light, mirror and day/night modes, all set as parameters of the current scheme.
#define SNS_UNIT "ISensorController.cpp"

#include "ISensorController.h"

#include <string>

#include "StringHandler.h"

namespace {

constexpr u32 kShutterListMax = 30;
constexpr char kShutterSeparator = ' ';
constexpr int kNotInList = -1;

constexpr int kLightOn = 1;
constexpr int kLightOff = 0;

// The allowed maximum shutter values in the layer's order.
struct ShutterList {
    int value[kShutterListMax] = {};
    int count = 0;
};

// Values beyond the list's room are ignored.
ShutterList readShutterList(ISensorController& c)
{
    int nDefault = 0;
    std::string text;
    // An unanswered query leaves the text empty, which is an empty list.
    (void)c.getSensorParamRange(KEY_MAX_SHUTTER, nDefault, text);
    ShutterList list;
    for (u32 i = 0; i < kShutterListMax; ++i) {
        const size_t space = text.find(kShutterSeparator);
        if (space == std::string::npos) {
            if (!text.empty()) {
                StringHandler::str2type<int>(text, list.value[i]);
                list.count = static_cast<int>(i) + 1;
            }
            break;
        }
        StringHandler::str2type<int>(text.substr(0, space), list.value[i]);
        list.count = static_cast<int>(i) + 1;
        text.erase(0, space + 1);
    }
    return list;
}

int indexOf(const ShutterList& list, int value)
{
    for (int j = 0; j < list.count; ++j) {
        if (list.value[j] == value)
            return j;
    }
    return kNotInList;
}

bool currentShutter(ISensorController& c, int& value)
{
    return c.doIaCmd(KEY_MAX_SHUTTER, IA_CMD_OPT_GET, &value) == SNS_SUCCESS;
}

bool setKey(ISensorController& c, u32 key, int value)
{
    return c.setParameter(static_cast<int>(key), value, true) == SNS_SUCCESS;
}

// One position towards the list's end (step 1) or start (step -1); at either end the value stays.
bool stepShutter(ISensorController& c, int step)
{
    const ShutterList list = readShutterList(c);
    int cur = 0;
    if (!currentShutter(c, cur))
        return false;
    const int j = indexOf(list, cur);
    if (j == kNotInList)
        return false;
    const int next = j + step;
    const int target = next >= 0 && next < list.count ? list.value[next] : cur;
    return setKey(c, KEY_MAX_SHUTTER, target);
}

// Switching one light on first switches the other off when the layer reports it on.
bool switchOffWhenOn(ISensorController& c, bool (ISensorController::*getState)(int&),
                     bool (ISensorController::*setState)(int))
{
    int state = kLightOff;
    if (!(c.*getState)(state))
        return false;
    return state != kLightOn || (c.*setState)(kLightOff);
}

} // namespace

bool ISensorController::getShutterValue(int& p_nIndex)
{
    const ShutterList list = readShutterList(*this);
    int cur = 0;
    if (!currentShutter(*this, cur))
        return false;
    const int j = indexOf(list, cur);
    if (j == kNotInList)
        return false;
    p_nIndex = j;
    return true;
}

bool ISensorController::setShutterValue(int p_nIndex)
{
    const ShutterList list = readShutterList(*this);
    if (p_nIndex < 0 || p_nIndex >= list.count)
        return false;
    return setKey(*this, KEY_MAX_SHUTTER, list.value[p_nIndex]);
}

bool ISensorController::shutterUp() { return stepShutter(*this, 1); }

bool ISensorController::shutterDown() { return stepShutter(*this, -1); }

bool ISensorController::setIRSwitch(int p_nState)
{
    if (p_nState == kLightOn &&
        !switchOffWhenOn(*this, &ISensorController::getWhiteSwitch, &ISensorController::setWhiteSwitch))
        return false;
    return setKey(*this, KEY_IR_SWITCH, p_nState);
}

bool ISensorController::setWhiteSwitch(int p_nState)
{
    if (p_nState == kLightOn &&
        !switchOffWhenOn(*this, &ISensorController::getIRSwitch, &ISensorController::setIRSwitch))
        return false;
    return setKey(*this, KEY_WHITE_SWITCH, p_nState);
}

bool ISensorController::setWhiteMode(int p_nMode) { return setKey(*this, KEY_WHITE_MODE, p_nMode); }

bool ISensorController::setMirrorMode(int p_nMode)
{
    if (!setKey(*this, KEY_MIRROR, p_nMode))
        return false;
    // Saved at once; a scheme that cannot be saved keeps the change in memory until the next flush.
    (void)flush();
    return true;
}

bool ISensorController::setDNMode(int p_nMode) { return setKey(*this, KEY_DN_MODE, p_nMode); }
