// snapshot FILE: one frame of the simulated camera, as its processor's values make it, as PNG.
#include <fstream>

#include "CallerDirectory.h"
#include "ChannelActions.h"
#include "PreviewFrames.h"
#include "Session.h"
#include "SimCamera.h"
#include "SnapshotCommand.h"

namespace {

bool writeBytes(const std::string& file, const std::string& bytes)
{
    std::ofstream stream(openable(file), std::ios::binary | std::ios::trunc);
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    stream.close();
    return !stream.fail();
}

} // namespace

Action parseSnapshot(const Args& args)
{
    args.atMost(1);
    if (args.facts().channels > 1)
        args.fail("one FILE cannot hold the frames of two channels");
    const std::string file = args.word(0, "file");
    return [file](Context& context) {
        const SimCamera& camera = context.camera;
        return onEachChannel([&camera, file](Channel& ch) {
            // The controller of camera channel N drives processor channel N - 1.
            const std::shared_ptr<const EncodedFrame> frame = previewFrames().frame(camera, ch.number() - 1);
            if (!frame || frame->png.empty() || !writeBytes(file, frame->png)) {
                ch.say("snapshot: failed, cannot write " + file);
                return false;
            }
            ch.say("snapshot: " + std::to_string(frame->width) + "x" + std::to_string(frame->height) + ", " +
                   std::to_string(frame->png.size()) + " bytes written to " + file);
            return true;
        })(context);
    };
}

namespace {

const std::vector<CommandRow> kCommands = {
    {"snapshot", "FILE", "", "writes one frame of the simulated camera, as its settings make it, to FILE (PNG)",
     parseSnapshot},
};

} // namespace

const std::vector<CommandRow>& previewCommandRows() { return kCommands; }
