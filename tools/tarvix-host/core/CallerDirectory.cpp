// A relative name through /proc/self/fd/N/, which the kernel resolves from the directory the
// descriptor holds, as openat would.
#include "CallerDirectory.h"

namespace {

constexpr char kDescriptorDir[] = "/proc/self/fd/";
thread_local int t_nDirFd = -1;

} // namespace

CallerDirectory::CallerDirectory(int dirFd) { t_nDirFd = dirFd; }

CallerDirectory::~CallerDirectory() { t_nDirFd = -1; }

std::string openable(const std::string& file)
{
    if (t_nDirFd < 0 || file.empty() || file.front() == '/')
        return file;
    return kDescriptorDir + std::to_string(t_nDirFd) + "/" + file;
}
