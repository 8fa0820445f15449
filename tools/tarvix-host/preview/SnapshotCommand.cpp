// snapshot FILE: one frame of the simulated camera, as its processor's values make it, as PNG or
// JPEG by FILE's extension.
#include <algorithm>
#include <cctype>

#include "CallerDirectory.h"
#include "FrameJpeg.h"
#include "GuardedFile.h"
#include "ChannelActions.h"
#include "PreviewFrames.h"
#include "Session.h"
#include "SimCamera.h"
#include "SnapshotCommand.h"

namespace {

// Parsing settles everything that can be refused early, namely the number of channels and the
// format, and returns an action that holds the file name and format. When run, the action takes
// the encoded frame from the shared preview cache, so an unchanged state is not encoded again, and
// writes it out. The mode lets the owner write and everyone read.
constexpr mode_t kWrittenMode = 0644;

// A new file renamed over the target: a link there is replaced, never written through.
bool writeBytes(const std::string& file, const std::string& bytes)
{
    std::string problem;
    return guarded::replaceFile(openable(file), bytes, kWrittenMode, problem);
}

struct FormatName {
    const char* extension;
    FrameFormat format;
};

const FormatName kFormatNames[] = {
    {".png", FrameFormat::Png},
    {".jpg", FrameFormat::Jpeg},
    {".jpeg", FrameFormat::Jpeg},
};

std::string lowerCase(std::string text)
{
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // bytes above 127 may be as plain char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool endsWith(const std::string& text, const std::string& end)
{
    // The size test must come first, or the unsigned subtraction would wrap for a text shorter
    // than the extension.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The format FILE's extension names, case ignored.
FrameFormat formatOf(const Args& args, const std::string& file)
{
    const std::string name = lowerCase(file);
    for (const FormatName& known : kFormatNames) {
        if (!endsWith(name, known.extension))
            continue;
        // Checked while parsing, so a JPEG name is refused before a frame is rendered.
        if (known.format == FrameFormat::Jpeg && !jpegEncoderBuilt())
            args.fail("this tarvix-host was built without libjpeg-turbo, so it writes no JPEG (install "
                      "libturbojpeg0-dev: scripts/install-deps.sh base, or arm for the cross-build); name a .png file");
        return known.format;
    }
    // This call must not return, as no format follows it.
    args.fail("\"" + file + "\" names no format it writes: name a .png (PNG) or .jpg/.jpeg (JPEG) file");
}

} // namespace

Action parseSnapshot(const Args& args)
{
    args.atMost(1);
    // Each channel would write to the same name, the later frame replacing the earlier.
    if (args.facts().channels > 1)
        args.fail("one FILE cannot hold the frames of two channels");
    const std::string file = args.word(0, "file");
    const FrameFormat format = formatOf(args, file);
    // Captured by value, since the action runs after parsing has ended.
    return [file, format](Context& context) {
        const SimCamera& camera = context.camera;
        return onEachChannel([&camera, file, format](Channel& ch) {
            // The controller of camera channel N drives processor channel N - 1.
            const std::shared_ptr<const EncodedFrame> frame = previewFrames().frame(camera, ch.number() - 1, format);
            // The order matters: null means no such processor channel, empty bytes mean the
            // encoding failed, and only then is the target touched, so neither case replaces an
            // existing file.
            if (!frame || frame->bytes.empty() || !writeBytes(file, frame->bytes)) {
                ch.say("snapshot: failed, cannot write " + file);
                return false;
            }
            ch.say("snapshot: " + std::to_string(frame->width) + "x" + std::to_string(frame->height) + ", " +
                   std::to_string(frame->bytes.size()) + " bytes written to " + file);
            return true;
        })(context);
    };
}

namespace {

const std::vector<CommandRow> kCommands = {
    {"snapshot", "FILE", "", "writes one frame of the simulated camera, as its settings make it, to FILE, as PNG (.png) or JPEG (.jpg, .jpeg)",
     parseSnapshot},
};

} // namespace

const std::vector<CommandRow>& previewCommandRows() { return kCommands; }
