// What the values the processor holds do to the picture: one table from command to effect and
// strength, run in its order over the channel's scene. Adding a setting is one row.
#pragma once

#include <map>
#include <vector>

#include "TestScene.h"
#include "ia_ioctrl.h"

namespace simframe {

// The processor's values by command, as simisp::heldValues gives them.
using Settings = std::map<u32, int32_t>;

constexpr u32 kNoCommand = 0;

// A condition on another value (switch or mode): it holds when the processor's value of cmd,
// 0 when it holds none, equals value. kNoCommand: always.
struct Gate {
    u32 cmd;
    int32_t value;
};
constexpr Gate kAlways{kNoCommand, 0};

struct Effect;
struct Pass;
// Changes the picture of the pass by the effect's row and the value of its command.
using Stage = void (*)(Pass& pass, const Effect& effect, int32_t value);

struct Effect {
    const char* name;
    u32 cmd;         // the command whose value drives it; kNoCommand for a stage that always runs
    int32_t neutral; // the value that changes nothing, also taken when the processor holds none
    float strength;  // the effect per unit of value away from neutral
    Gate on;         // the switch that turns it on
    Gate mode;       // the mode in which it applies
    Stage stage;
};

// (value - neutral) * strength.
float amountOf(const Effect& effect, int32_t value);

const std::vector<Effect>& effectTable();

// The scene as the processor's values make it, before 8-bit quantisation; deterministic.
Image applyEffects(const Scene& scene, const Settings& settings);
// The same, rounded to the 8-bit frame as its rows are made.
Frame renderScene(const Scene& scene, const Settings& settings);
// The scene as a processor holding no values shows it, without sensor noise: the unmodified
// picture (the thermal scene in its neutral palette).
Image unmodifiedPicture(const Scene& scene);

} // namespace simframe
