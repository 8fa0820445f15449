// The floor of an attached call: the least program that sends a call over the owner's socket and
// prints what comes back. Usage: tarvix_attach_client SOCKET ARGUMENT...
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "AttachProtocol.h"

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, argv[1], sizeof(address.sun_path) - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        return 1;
    const int here = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    attach::sendFrame(fd, attach::Frame::call, attach::encodeCall({{argv + 2, argv + argc}, std::nullopt}), here);
    for (auto frame = attach::receiveFrame(fd, -1); frame; frame = attach::receiveFrame(fd, -1)) {
        if (frame->type == attach::Frame::exit)
            return attach::decodeStatus(frame->payload).value_or(1);
        if (frame->type == attach::Frame::out || frame->type == attach::Frame::err) {
            const ssize_t n = write(frame->type == attach::Frame::out ? 1 : 2, frame->payload.data(), frame->payload.size());
            (void)n;
        }
    }
    return 1;
}
