// The client's side of an attached call.
#include "AttachClient.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include "BadInput.h"
#include "Output.h"

namespace {

// Lets a command run in a process that already owns the camera. connectToOwner opens the local
// socket and checks who is at the other end; runAttached then sends the call with the caller's
// directory and relays the frames that come back until one brings the exit status. The descriptor
// passes from the first function to the second, which closes it. Trouble with the owner during a
// call becomes a message and the failure status.
constexpr char kProgram[] = "tarvix-host: ";

// Closes the connection however the call ends.
class Connection {
public:
    // Takes over the descriptor: whoever passes it in must not close it as well.
    explicit Connection(int fd) : m_nFd(fd) {}
    ~Connection() { ::close(m_nFd); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    int fd() const { return m_nFd; }

private:
    int m_nFd;
};

// Returns the failure status, so that a caller can report and leave in one statement.
int reported(const OwnerRecord& owner, const std::string& what)
{
    writeFully(STDERR_FILENO, kProgram + std::string("the running camera (") + describeOwner(owner) + ") " + what + "\n");
    return kExitFailure;
}

} // namespace

int connectToOwner(const std::string& socketPath)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Equal length is refused too, because the terminating zero needs a byte: where sun_path has
    // 108 bytes, 107 characters is the longest path. The copy below takes size() + 1 bytes for
    // that zero.
    if (socketPath.size() >= sizeof(address.sun_path))
        return -1;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // A full listen queue waits no longer than an answer may take.
    const timeval timeout{kAnswerTimeoutMs / 1000, (kAnswerTimeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    // Done before anything is sent. An owner whose user cannot be determined is treated like a
    // foreign one, and both throw instead of returning -1, which stands for no connection.
    const std::optional<uid_t> uid = attach::peerUid(fd);
    if (!uid || *uid != ::geteuid()) {
        ::close(fd);
        throw std::runtime_error("the socket " + socketPath + " belongs to another user's process; not attaching");
    }
    return fd;
}

int runAttached(int fd, const attach::Call& call, const OwnerRecord& owner)
{
    const Connection connection(fd);
    // The caller's directory, for the files its commands name.
    const int here = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (here < 0)
        throw std::runtime_error(std::string("cannot open the working directory: ") + std::strerror(errno));
    // The directory descriptor is needed only for this frame, so it is closed before the result is
    // looked at, whether or not sending worked.
    const bool sent = attach::sendFrame(connection.fd(), attach::Frame::call, attach::encodeCall(call), here);
    ::close(here);
    if (!sent)
        return reported(owner, "closed the connection");
    // Only the first frame is held to the answer limit; the loop's later calls pass -1 in its
    // place.
    std::optional<attach::Received> frame = attach::receiveFrame(connection.fd(), kAnswerTimeoutMs);
    if (!frame)
        return reported(owner, "did not answer within " + std::to_string(kAnswerTimeoutMs / 1000) + " s");
    for (; frame; frame = attach::receiveFrame(connection.fd(), -1)) {
        // Descriptors that come with an answer are not used here, and each would stay open until
        // the program ends.
        if (frame->fd >= 0)
            ::close(frame->fd);
        // Output is passed on in the order it arrives, to the stream it was meant for. The exit
        // frame ends the call, with the failure status if its payload cannot be decoded.
        if (frame->type == attach::Frame::out)
            writeFully(STDOUT_FILENO, frame->payload);
        else if (frame->type == attach::Frame::err)
            writeFully(STDERR_FILENO, frame->payload);
        else if (frame->type == attach::Frame::exit)
            return attach::decodeStatus(frame->payload).value_or(kExitFailure);
    }
    // Reached when receiving gives no further frame before an exit frame came, so the outcome of
    // the commands is unknown and counts as a failure.
    return reported(owner, "ended the call without an exit status");
}
