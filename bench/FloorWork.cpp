// The pieces of the floors, each done with the plainest system calls.
#include "FloorWork.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sensor.h"

namespace {

constexpr mode_t kFileMode = 0644;
constexpr char kTempSuffix[] = ".tmp";
constexpr size_t kControlFileBytes = 64; // far more than the two lines of the control file

// Storage large and aligned enough for each of the three forms, so one record can be passed
// whatever the command.
union LayerRecord {
    int32_t word;
    ia_dynamic_params_cmds_st commands;
    ia_dynamic_params_attr_st range;
};

// write may take fewer bytes than offered: if it takes 4 of 10, the next pass offers the remaining
// 6 from offset 4. An error or a zero result ends the loop without a report.
void writeAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
        if (put <= 0)
            return;
        done += static_cast<size_t>(put);
    }
}

void syncDirectoryOf(const std::string& path)
{
    const int fd = open(path.substr(0, path.rfind('/')).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    // The rename changes the directory, not the file, so the directory needs its own sync for the
    // new entry to last.
    fsync(fd);
    close(fd);
}

void replace(const std::string& path, const std::string& bytes, bool durably)
{
    // The temporary file shares the target's directory, which keeps the rename within one file
    // system, where it swaps the name in a single step.
    const std::string temp = path + kTempSuffix;
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kFileMode);
    if (fd < 0)
        return;
    writeAll(fd, bytes);
    // This must come before the rename; otherwise the new name could reach the disk ahead of the
    // data.
    if (durably)
        fsync(fd);
    close(fd);
    std::rename(temp.c_str(), path.c_str());
    if (durably)
        syncDirectoryOf(path);
}

} // namespace

namespace floorwork {

void checkControlFile(int times)
{
    for (int i = 0; i < times; ++i) {
        const std::string path = sensorDevicePath(kDebugSignFile);
        if (access(path.c_str(), F_OK) != 0)
            continue;
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        // The bytes read are dropped, since only the cost of the system calls matters here.
        char content[kControlFileBytes];
        if (read(fd, content, sizeof(content)) < 0)
            content[0] = '\0';
        close(fd);
    }
}

void replayCalls(const std::vector<simisp::Call>& calls)
{
    for (const simisp::Call& call : calls) {
        LayerRecord record;
        // Clears the whole union before the first word is set, so the bytes behind that word are
        // zero and not stack leftovers.
        std::memset(&record, 0, sizeof(record));
        record.word = call.value;
        ia_ioctrl_v2(call.channel, static_cast<ia_cmd_e>(call.cmd), call.opt, &record);
    }
}

void replayNotifications(const VideoStreamModule& video, const std::vector<Notification>& notes)
{
    for (const Notification& note : notes)
        video.notifySensorParam(note.channel, note.key, note.value);
}

void writeNewline()
{
    std::fputc('\n', stdout);
    // Without the flush the newline could wait in the stdio buffer, and the floor would leave out
    // the cost of the write.
    std::fflush(stdout);
}

void replaceFile(const std::string& path, const std::string& bytes) { replace(path, bytes, false); }

void replaceFileDurably(const std::string& path, const std::string& bytes) { replace(path, bytes, true); }

std::string readFile(const std::string& path)
{
    std::string bytes;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    struct stat info {};
    if (fstat(fd, &info) == 0 && info.st_size > 0) {
        bytes.resize(static_cast<size_t>(info.st_size));
        const ssize_t got = read(fd, &bytes[0], bytes.size());
        // Trims to what the single read delivered: 60 bytes got of 100 leave 60, and a failed read
        // leaves an empty string.
        bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    }
    close(fd);
    return bytes;
}

} // namespace floorwork
