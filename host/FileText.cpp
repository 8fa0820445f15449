// Whole small text files, read through the host file class.
#include "FileText.h"

#include <cstdint>

#include "GVFile.h"

bool readFileText(const char* path, size_t maxBytes, std::string& text)
{
    GVFile file;
    if (!path || !file.open(path, GVFile::modeRead))
        return false;
    const int64_t length = file.getLength();
    // The sign is tested first, as a negative length would turn into a huge unsigned one.
    if (length < 0 || static_cast<uint64_t>(length) > maxBytes)
        return false;
    std::string bytes(static_cast<size_t>(length), '\0');
    if (file.read(bytes.data(), static_cast<uint32_t>(bytes.size())) != length)
        return false;
    // The caller's text changes only here, so a failure above leaves it as it was.
    text.swap(bytes);
    return true;
}
