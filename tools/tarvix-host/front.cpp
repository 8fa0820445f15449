// tarvix-host as users run it: a call on a root with a running camera goes to that camera from
// here, before any library of the camera is loaded, so that such a call costs little more than its
// round trip; every other run is the program proper's (tarvix-host-camera), with the same
// arguments, which also reads and refuses whatever this program does not take whole.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "AttachClient.h"
#include "AttachTarget.h"
#include "BadInput.h"
#include "DataFiles.h"
#include "DeviceLock.h"
#include "Output.h"

namespace {

constexpr char kProgram[] = "tarvix-host: ";

// The root's running camera when it takes calls and answers the door: the connection and its
// record. Nothing in every other case (no root there, no camera, one that is starting, gone, or
// takes no calls, another user's socket): the program proper then does what it does there.
std::optional<std::pair<int, OwnerRecord>> runningCamera(const std::string& root)
{
    try {
        const DeviceLock lock(root);
        const std::optional<OwnerRecord> owner = lock.owner();
        if (!owner || owner->socket.empty())
            return std::nullopt;
        const int connection = connectToOwner(owner->socket);
        if (connection < 0)
            return std::nullopt;
        return std::make_pair(connection, *owner);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The program proper, in this process, with the same arguments. Under a user-mode emulator (the
// cross build's tests) the kernel cannot start it itself, so the emulator does.
[[noreturn]] void runProgramProper([[maybe_unused]] int argc, char** argv)
{
    const std::string program = programFile(TARVIX_HOST_CAMERA_INSTALLED, TARVIX_HOST_CAMERA_BUILT);
    ::execv(program.c_str(), argv);
#ifdef TARVIX_HOST_EMULATOR
    if (errno == ENOEXEC) {
        std::vector<char*> emulated{const_cast<char*>(TARVIX_HOST_EMULATOR), const_cast<char*>(program.c_str())};
        emulated.insert(emulated.end(), argv + 1, argv + argc + 1); // with argv's closing null
        ::execv(emulated.front(), emulated.data());
    }
#endif
    writeFully(STDERR_FILENO, kProgram + std::string("cannot run ") + program + ": " + std::strerror(errno) + "\n");
    ::_exit(kExitFailure);
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const std::optional<std::string> root = callRootOf(arguments);
    const auto camera = root ? runningCamera(*root) : std::nullopt;
    if (!camera)
        runProgramProper(argc, argv);
    // A reader that goes away ends the output, not the call.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        return runAttached(camera->first, attach::Call{arguments, std::nullopt}, camera->second);
    } catch (const std::exception& error) {
        writeFully(STDERR_FILENO, kProgram + std::string(error.what()) + "\n");
        return kExitFailure;
    }
}
