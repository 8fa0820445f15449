// snapshot FILE: one frame of the simulated camera, as its processor's values make it, as PNG.
#include "FramePng.h"
#include "GuardedFile.h"
#include "ChannelActions.h"
#include "SnapshotCommand.h"
#include "Session.h"
#include "SimFrame.h"

namespace {

constexpr mode_t kWrittenMode = 0644;

// A new file renamed over the target: a link there is replaced, never written through.
bool writeBytes(const std::string& file, const std::string& bytes)
{
    std::string problem;
    return guarded::replaceFile(file, bytes, kWrittenMode, problem);
}

} // namespace

Action parseSnapshot(const Args& args)
{
    args.atMost(1);
    if (args.facts().channels > 1)
        args.fail("one FILE cannot hold the frames of two channels");
    const std::string file = args.word(0, "file");
    return onEachChannel([file](Channel& ch) {
        // The controller of camera channel N drives processor channel N - 1.
        const simframe::Frame frame = simframe::renderFrame(ch.number() - 1);
        const std::string png = simframe::encodePng(frame);
        if (png.empty() || !writeBytes(file, png)) {
            ch.say("snapshot: failed, cannot write " + file);
            return false;
        }
        ch.say("snapshot: " + std::to_string(frame.width) + "x" + std::to_string(frame.height) + ", " +
               std::to_string(png.size()) + " bytes written to " + file);
        return true;
    });
}

namespace {

const std::vector<CommandRow> kCommands = {
    {"snapshot", "FILE", "", "writes one frame of the simulated camera, as its settings make it, to FILE (PNG)",
     parseSnapshot},
};

} // namespace

const std::vector<CommandRow>& previewCommandRows() { return kCommands; }
