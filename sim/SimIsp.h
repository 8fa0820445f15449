// Simulated image-signal processor: defines ia_ioctrl_v2 for tests, benchmarks and the host
// program, with a control interface to set its state, make calls fail and read its call log.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "DayNight.h"
#include "IaCommands.h"
#include "ia_ioctrl.h"

namespace simisp {

constexpr int kChannels = 2;
constexpr int kAnyChannel = -1;
constexpr int kAnyOption = -1;
constexpr u32 kCmdDayNight = iacmd::kDayNightState;
constexpr u32 kCmdFrameRate = iacmd::kFrameRate;
constexpr u32 kCmdVersion = iacmd::kVersion;
constexpr size_t kVersionBufferSize = 50; // what the layer may write for the version text

// One call as the layer saw it: value is the first 32-bit word at data after the call (for a
// set, the value applied; 0 when data was null); result is what the call returned.
struct Call {
    int channel;
    u32 cmd;
    int opt;
    int32_t value;
    int result;
};

// A held value that changed: by a layer call, a lens step or a control such as setValue.
struct Change {
    int channel;
    u32 cmd;
    int32_t value; // the new value
};

// Power-on state on both channels: frame rate 25, day, zoom at 16384, default dynamic list and
// version text, no other stored values, no fixed ranges, no failures, empty log, no setObserver
// observer. The held values' versions move on; the observers of addObserver stay (their owners
// remove them) and are not told.
void reset();

void setValue(int channel, u32 cmd, int32_t value);
// The stored value of cmd (0 when never set).
int32_t value(int channel, u32 cmd);
// Every stored value of the channel by command, read at one moment (empty for an unknown channel).
std::map<u32, int32_t> heldValues(int channel);

// The channel's held values with their version, read at one moment. The version moves on with
// every change of a held value and every reset, and never comes back, so equal versions mean
// equal values.
struct HeldState {
    uint64_t version;
    std::map<u32, int32_t> values;
};
HeldState heldState(int channel);
// The version alone (0 for an unknown channel).
uint64_t heldVersion(int channel);

// Dynamic parameters: by default 49, 50, 82 and 1537. Their ranges come from rules: the shutters'
// (49, 50) follow the frame rate (25 fps: 0..17, default 6; 30 fps: 0..16, default 5; 50 and
// 60 fps: 0..14, default 4), iris 82 offers 0..5 (default 0), AF near limit 1537 offers 1, 2, 3,
// 5, 10 (default 1). Option 2 fails for a command that has neither a rule nor a fixed range;
// option 3 moves a value to the nearest allowed one (ties to the lower). A set outside the range
// a command reports fails and keeps the value it had (not for the iris, whose command also
// carries the lens's motor positions).
// Lens: 1569/1570 step the zoom position 1568 (power-on 16384) within 16384..31424; 1553/1554
// step the focus position 1552 (power-on 2048) within 0..4096.
void setFrameRate(int channel, int fps);
void setDayNight(int channel, int state);
void setDynamicCommands(int channel, const std::vector<u32>& cmds);
// Fixes a command's range, replacing the frame-rate rule for it.
void setRange(int channel, u32 cmd, int32_t defaultValue, const std::vector<int32_t>& allowed);
// Raw records returned as they are, for bounds tests (counts above the record's room included).
void setRawCommandList(int channel, const ia_dynamic_params_cmds_st& list);
void setRawRange(int channel, u32 cmd, const ia_dynamic_params_attr_st& range);
// The range the layer would report now (frame-rate rule or fixed range); all zero when it
// reports none.
ia_dynamic_params_attr_st range(int channel, u32 cmd);

void setExecStatus(int channel, u32 cmd, int32_t status);
// The answer word of a sensor-check read.
void setSensorCheckAnswer(int channel, int32_t answer);
// Bytes written for the version text, cut to kVersionBufferSize; no terminator is added when
// the text fills the buffer.
void setVersionText(int channel, const std::string& text);

// Makes calls of cmd with opt (kAnyOption for all) on channel (kAnyChannel for both) return
// result, after the first skip matching calls succeeded. A failing call changes nothing.
void failCommand(int channel, u32 cmd, int opt, int result, int skip = 0);
void clearFailures();

std::vector<Call> calls();
void clearCalls();
// Calls of one command (and option, unless kAnyOption), in order.
std::vector<Call> callsOf(u32 cmd, int opt = kAnyOption);

// The data of the call an observer is told of, as the caller passed it (the value or record);
// null outside an observer's call and on other threads.
const void* observedData();

// Called after every call, on the caller's thread (for tracing); empty to stop. One slot,
// for a test's look at the calls; reset empties it.
void setObserver(std::function<void(const Call&)> observer);

// Observers of the processor, any number: onCall after every layer call, onChange after every
// change of a held value (not for a set that leaves the value as it was), each on the thread
// that made it, outside the processor's lock: an observer may call the layer or any control.
// Either may be empty.
struct Observer {
    std::function<void(const Call&)> onCall;
    std::function<void(const Change&)> onChange;
};
using ObserverId = uint64_t;
ObserverId addObserver(Observer observer);
// Once it returns, the observer runs nowhere and is not called again (from inside the observer
// itself it only stops further calls).
void removeObserver(ObserverId id);
// The scene's light (0..100 %, what the simulated exposure meter reads without the infrared
// light), by default kDayLight. Command 153 answers the day/night decision of the held values
// (DayNight.h): Day and Night modes their state, Timed by the clock, Auto by the light.
constexpr int32_t kDayLight = 80;  // a daylight scene, well above the night-to-day thresholds
constexpr int32_t kNightLight = 5; // a night scene, well below the day-to-night thresholds
// The light as the scene changes it, decided second by second with stepSecond.
void setLight(int channel, int32_t percent);
// The light set by hand: decided at once, as if it had been held for the switch delay.
daynight::Change setLightByHand(int channel, int32_t percent);
int32_t light(int channel);
// What command 153 would answer now, without a call in the log.
int32_t decidedDayNight(int channel);
// The meter's reading now: the light with the infrared light's reflection at night.
int32_t meterReading(int channel);
// One second of the scene on every channel (Auto counts its delay); the changes by channel.
std::vector<daynight::Change> stepSecond(int32_t secondOfDay);
// The time of day (seconds since midnight) that Timed follows when 153 is asked; empty: midnight.
void setClock(std::function<int32_t()> secondOfDay);

} // namespace simisp
