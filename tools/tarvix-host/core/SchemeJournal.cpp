// The scheme journal: copies numbered in a directory beside the scheme files, and a mark that
// lists them.
#include "SchemeJournal.h"

#include <cerrno>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "GuardedFile.h"
#include "sensor.h"

namespace {

constexpr char kJournalDir[] = "/mnt/mtd/code/tarvix-host-journal";
constexpr char kMarkName[] = "/begun";
// Only scheme files are ever put back: a mark naming anything else is not followed.
constexpr char kSchemeFilesDir[] = "/mnt/mtd/code/config_file/";
constexpr char kPresent[] = "present";
constexpr char kMissing[] = "missing";
constexpr mode_t kDirMode = 0700;
constexpr mode_t kCopyMode = 0600;
// A scheme file holds a few hundred records of 8 bytes.
constexpr size_t kMaxFileBytes = 1 << 20;

std::string journalDir() { return sensorDevicePath(kJournalDir); }
std::string markFile() { return journalDir() + kMarkName; }
std::string copyFile(size_t index) { return journalDir() + "/" + std::to_string(index); }

// Renames and removals in the directory last through a power cut once it is synced.
void syncDirectory(const std::string& dir)
{
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool isSchemeFile(const std::string& devicePath)
{
    return devicePath.rfind(kSchemeFilesDir, 0) == 0 && devicePath.find("..") == std::string::npos &&
           devicePath.find('/', sizeof(kSchemeFilesDir) - 1) == std::string::npos;
}

struct Entry {
    std::string devicePath;
    bool present;
};

std::vector<Entry> markedEntries(const std::string& mark)
{
    std::vector<Entry> entries;
    std::istringstream lines(mark);
    std::string state;
    std::string path;
    while (lines >> state >> path)
        entries.push_back({path, state == kPresent});
    return entries;
}

bool putBack(const std::vector<Entry>& entries)
{
    bool whole = true;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!isSchemeFile(entries[i].devicePath))
            continue;
        const std::string target = sensorDevicePath(entries[i].devicePath);
        std::string problem;
        if (!entries[i].present) {
            whole = (::unlink(target.c_str()) == 0 || errno == ENOENT) && whole;
            continue;
        }
        const std::optional<std::string> bytes =
            guarded::readFile(copyFile(i), kMaxFileBytes, guarded::Links::Refuse, problem);
        whole = bytes && guarded::replaceFile(target, *bytes, kCopyMode, problem) && whole;
    }
    return whole;
}

// The mark first: from then on the copies are not put back.
void clearJournal(size_t copies)
{
    ::unlink(markFile().c_str());
    syncDirectory(journalDir());
    for (size_t i = 0; i < copies; ++i)
        ::unlink(copyFile(i).c_str());
    ::rmdir(journalDir().c_str());
}

// The device path of a file under the device root.
std::string devicePathOf(const std::string& file)
{
    const std::string root = sensorDevicePath("");
    return file.rfind(root, 0) == 0 ? file.substr(root.size()) : file;
}

// The copies a journal may have left, counted from 0.
size_t leftCopies()
{
    size_t count = 0;
    while (::access(copyFile(count).c_str(), F_OK) == 0)
        ++count;
    return count;
}

std::vector<Entry> entriesOfMark()
{
    std::string problem;
    return markedEntries(guarded::readFile(markFile(), kMaxFileBytes, guarded::Links::Refuse, problem).value_or(""));
}

} // namespace

SchemeJournal::SchemeJournal(const std::vector<std::string>& files)
{
    if (recoverSchemeFiles() == Recovery::Failed || (::mkdir(journalDir().c_str(), kDirMode) != 0 && errno != EEXIST))
        return;
    std::string mark;
    for (size_t i = 0; i < files.size(); ++i) {
        std::string problem;
        const std::optional<std::string> bytes =
            guarded::readFile(files[i], kMaxFileBytes, guarded::Links::Refuse, problem);
        const bool missing = !bytes && ::access(files[i].c_str(), F_OK) != 0 && errno == ENOENT;
        if (!bytes && !missing)
            return;
        if (bytes && !guarded::replaceFile(copyFile(i), *bytes, kCopyMode, problem))
            return;
        mark += std::string(bytes ? kPresent : kMissing) + " " + devicePathOf(files[i]) + "\n";
    }
    std::string problem;
    m_bBegun = guarded::replaceFile(markFile(), mark, kCopyMode, problem);
    syncDirectory(journalDir());
}

SchemeJournal::~SchemeJournal()
{
    if (m_bBegun)
        rollBack();
}

void SchemeJournal::commit()
{
    if (m_bBegun)
        clearJournal(leftCopies());
    m_bBegun = false;
}

bool SchemeJournal::rollBack()
{
    m_bBegun = false;
    return recoverSchemeFiles() != Recovery::Failed;
}

Recovery recoverSchemeFiles()
{
    if (::access(journalDir().c_str(), F_OK) != 0)
        return Recovery::Nothing;
    const bool marked = ::access(markFile().c_str(), F_OK) == 0;
    // A copy that could not be put back keeps the journal for the next start.
    if (marked && !putBack(entriesOfMark()))
        return Recovery::Failed;
    clearJournal(leftCopies());
    return marked ? Recovery::PutBack : Recovery::Nothing;
}
