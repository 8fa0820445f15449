// The ONVIF users file.
#include "OnvifUsers.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "sensor.h"

namespace onvif {

namespace {

// Keeps names and passwords as text lines in one file and reads that file afresh for each lookup,
// so a saved user counts from the next lookup on. File lines go through the same parser as text
// given from outside: a line that breaks its rules is skipped on reading and is gone after the
// next save. Saving collects the kept users, puts the given one last and swaps in the whole file.
constexpr char kUsersDir[] = "/mnt/mtd/onvif";
constexpr char kUsersFile[] = "/mnt/mtd/onvif/users";
constexpr char kSeparator = ':';
constexpr size_t kMaxNameLength = 64;
constexpr size_t kMaxPasswordLength = 128;
// More users than a camera keeps are not read.
constexpr size_t kMaxUsers = 64;
constexpr mode_t kOwnerOnlyDir = 0700;
constexpr mode_t kOwnerOnlyFile = 0600;

// The cast matters where char is signed: bytes from 0x80 up would be negative and count as control
// bytes, which would refuse UTF-8 names.
bool isControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

bool isNameByte(char c) { return !isControl(c) && c != ' ' && c != kSeparator; }

std::vector<OnvifUser> readUsers()
{
    std::vector<OnvifUser> users;
    std::ifstream file(sensorDevicePath(kUsersFile));
    std::string line;
    // The limit counts accepted users, not lines. Without a file the first getline fails and the
    // list stays empty.
    while (users.size() < kMaxUsers && std::getline(file, line)) {
        if (std::optional<OnvifUser> user = parseUser(line))
            users.push_back(*user);
    }
    return users;
}

bool writeAll(int fd, const std::string& bytes)
{
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A signal may interrupt the write before any byte is taken; that is no failure, so the
        // same rest is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Owner-only from its creation, so the passwords are never readable by others, not even briefly.
bool writeOwnerOnly(const std::string& path, const std::string& bytes)
{
    const std::string temporary = path + ".new";
    ::unlink(temporary.c_str());
    // O_EXCL makes the open fail if something has taken the name since the unlink, instead of
    // writing into it.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kOwnerOnlyFile);
    if (fd < 0)
        return false;
    // The umask may have taken bits from the mode given to open, so it is set again. The fsync
    // comes before the rename, lest a power loss leave the final name on incomplete data.
    const bool written = ::fchmod(fd, kOwnerOnlyFile) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace

std::string usersFilePath() { return sensorDevicePath(kUsersFile); }

std::optional<OnvifUser> parseUser(const std::string& text)
{
    // Only the first colon separates: "ann:a:b" is the user "ann" with the password "a:b".
    const size_t colon = text.find(kSeparator);
    if (colon == std::string::npos || colon == 0 || colon > kMaxNameLength)
        return std::nullopt;
    OnvifUser user {text.substr(0, colon), text.substr(colon + 1)};
    if (user.password.empty() || user.password.size() > kMaxPasswordLength)
        return std::nullopt;
    for (char c : user.name) {
        if (!isNameByte(c))
            return std::nullopt;
    }
    for (char c : user.password) {
        if (isControl(c))
            return std::nullopt;
    }
    return user;
}

bool saveUser(const OnvifUser& user)
{
    const std::string dir = sensorDevicePath(kUsersDir);
    if (::mkdir(dir.c_str(), kOwnerOnlyDir) != 0 && errno != EEXIST)
        return false;
    std::string text;
    for (const OnvifUser& kept : readUsers()) {
        if (kept.name != user.name)
            text += kept.name + kSeparator + kept.password + "\n";
    }
    text += user.name + kSeparator + user.password + "\n";
    return writeOwnerOnly(usersFilePath(), text);
}

std::optional<std::string> passwordOf(const std::string& name)
{
    for (const OnvifUser& user : readUsers()) {
        if (user.name == name)
            return user.password;
    }
    return std::nullopt;
}

} // namespace onvif
