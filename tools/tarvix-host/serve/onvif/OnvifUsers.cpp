// The ONVIF users file.
#include "OnvifUsers.h"

#include <cerrno>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "GuardedFile.h"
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

// Far more than kMaxUsers lines of the longest name and password.
constexpr size_t kMaxUsersBytes = 64 * 1024;

// The file is ours: a link, a FIFO or a device there is no users file, and a file larger than
// any users file is not read at all.
std::vector<OnvifUser> readUsers()
{
    std::vector<OnvifUser> users;
    std::string problem;
    const std::optional<std::string> text =
        guarded::readFile(usersFilePath(), kMaxUsersBytes, guarded::Links::Refuse, problem);
    std::istringstream lines(text.value_or(""));
    std::string line;
    while (users.size() < kMaxUsers && std::getline(lines, line)) {
        if (std::optional<OnvifUser> user = parseUser(line))
            users.push_back(*user);
    }
    return users;
}

// The directory holds the passwords: owner-only even when it was there before with another
// mode. A link or anything but a directory at its name is refused.
bool ownerOnlyDirectory(const std::string& dir)
{
    if (::mkdir(dir.c_str(), kOwnerOnlyDir) != 0 && errno != EEXIST)
        return false;
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status {};
    const bool owned = ::fstat(fd, &status) == 0 && status.st_uid == ::geteuid() &&
                       ((status.st_mode & 07777) == kOwnerOnlyDir || ::fchmod(fd, kOwnerOnlyDir) == 0);
    ::close(fd);
    return owned;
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
    if (!ownerOnlyDirectory(sensorDevicePath(kUsersDir)))
        return false;
    std::string text;
    for (const OnvifUser& kept : readUsers()) {
        if (kept.name != user.name)
            text += kept.name + kSeparator + kept.password + "\n";
    }
    text += user.name + kSeparator + user.password + "\n";
    // Owner-only from its creation, so the passwords are never readable by others, not even briefly.
    std::string problem;
    return guarded::replaceFile(usersFilePath(), text, kOwnerOnlyFile, problem);
}

std::vector<OnvifUser> users() { return readUsers(); }

std::optional<std::string> passwordOf(const std::string& name)
{
    for (const OnvifUser& user : readUsers()) {
        if (user.name == name)
            return user.password;
    }
    return std::nullopt;
}

} // namespace onvif
