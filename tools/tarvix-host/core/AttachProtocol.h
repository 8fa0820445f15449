// The attach protocol between a tarvix-host and the running camera of its device root: frames
// on a local stream socket, a call's words, and a descriptor passed beside them.
#pragma once

#include <cstdint>
#include <sys/types.h>
#include <optional>
#include <string>
#include <vector>

namespace attach {

enum class Frame : uint8_t {
    call = 'C',    // client to owner: the command line and the script, with the caller's directory
    started = 'S', // owner to client: the call was taken (the client's wait for an answer ends)
    out = 'O',     // bytes of standard output
    err = 'E',     // bytes of standard error
    exit = 'X',    // the exit status, four bytes; the last frame
};

struct Received {
    Frame type;
    std::string payload;
    int fd = -1; // a descriptor that came with the frame, or -1
};

// What a client asks the running camera to run.
struct Call {
    std::vector<std::string> arguments;         // the command line, as given
    std::optional<std::vector<std::string>> script; // the lines of a script on standard input
};

// Frames above this are refused: far more than a call or a document of the page.
constexpr uint32_t kMaxFrame = 64u * 1024 * 1024;

// Sends one frame whole, with fd beside it when fd >= 0; false when the peer is gone.
bool sendFrame(int socket, Frame type, const std::string& payload, int fd = -1);
// Reads one frame; nothing when the peer closed, broke the form, or timeoutMs (-1: none) passed first.
std::optional<Received> receiveFrame(int socket, int timeoutMs);

std::string encodeCall(const Call& call);
// Nothing when the bytes are not a call.
std::optional<Call> decodeCall(const std::string& bytes);
std::string encodeStatus(int status);
std::optional<int> decodeStatus(const std::string& bytes);

// The user id of the process at the other end of a connected local socket; nothing when unknown.
std::optional<uid_t> peerUid(int socket);

} // namespace attach
