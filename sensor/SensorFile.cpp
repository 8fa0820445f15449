// File layer: whole files, scheme record files and the layout version file.
#define SNS_UNIT "SensorFile.cpp"

#include "SensorFile.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "GVFile.h"
#include "SensorDebug.h"
#include "sensor.h"

// Scheme files hold the records as they lie in memory, and the files are little-endian.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the record files are little-endian");

namespace {

constexpr int kFailure = -1;
constexpr int kColourWhite = 37;
constexpr int kWriteNewFile = GVFile::modeWrite | GVFile::modeTruncate;
// A temporary file is always made afresh and never opened through a link.
constexpr int kCreateTempFile = kWriteNewFile | GVFile::modeExclusive | GVFile::modeNoFollow;
constexpr char kTempSuffix[] = ".tmp";
constexpr char kCurrentDir[] = ".";
// Both writers report a failed open of their file in these words.
constexpr char kOpenForWriteText[] = "file.open(file_name, GVFile::modeWrite | GVFile::modeTruncate)";

// read and write report a signed 32-bit count, so one call moves at most INT32_MAX bytes;
// a longer or negative length would be cut to its low 32 bits and misread.
bool isTransferable(INT64 length) { return length >= 0 && length <= INT32_MAX; }

INT64 recordBytes(u32 count) { return static_cast<INT64>(sizeof(KeyVal)) * count; }

// A missing path reads as empty in messages and names no file.
const char* shownPath(const char* file_name) { return file_name != nullptr ? file_name : ""; }

std::string directoryOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return kCurrentDir;
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A new content for a file, written to "<name>.tmp" beside it and renamed over the old file
// only when complete, so that a cut-short save (full disk, power loss, a killed process)
// leaves the old file whole. The temporary file is removed unless it was put in place.
// Whatever lies at the temporary name beforehand (a file left by a killed save, or a link
// planted there) is unlinked, which leaves a link's target alone, and the file is then created
// exclusively: no save ever writes through a link.
class FileReplacement {
public:
    explicit FileReplacement(const char* file_name)
        : m_strTarget(shownPath(file_name)), m_strTemp(m_strTarget + kTempSuffix)
    {
    }
    ~FileReplacement()
    {
        m_file.close();
        if (m_bOpened && !m_bCommitted)
            std::remove(m_strTemp.c_str());
    }
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    bool open()
    {
        if (m_strTarget.empty())
            return false;
        ::unlink(m_strTemp.c_str());
        m_bOpened = m_file.open(m_strTemp.c_str(), kCreateTempFile);
        return m_bOpened;
    }

    int32_t write(const void* data, INT64 length)
    {
        return isTransferable(length) ? m_file.write(data, static_cast<uint32_t>(length)) : kFailure;
    }

    // Puts the written bytes on the device and in place of the old file; reported when it fails.
    bool commit()
    {
        const char* szTmpName = m_strTemp.c_str();
        const char* file_name = m_strTarget.c_str();
        if (!SNS_CHECK_TEXT(m_file.sync(), "file.sync()"))
            return false;
        m_file.close();
        if (!SNS_CHECK(0 == std::rename(szTmpName, file_name)))
            return false;
        m_bCommitted = true;
        syncDirectory();
        return true;
    }

private:
    // Makes the rename itself survive a power loss; the new content is in place either way.
    void syncDirectory() const
    {
        GVFile directory;
        const std::string dir = directoryOf(m_strTarget);
        SNS_CHECK_TEXT(directory.open(dir.c_str(), GVFile::modeRead | GVFile::modeDirectory) && directory.sync(),
                       "directory.sync()");
    }

    std::string m_strTarget;
    std::string m_strTemp;
    GVFile m_file;
    bool m_bOpened = false;
    bool m_bCommitted = false;
};

} // namespace

INT64 getFileLen(const char* file_name)
{
    GVFile file;
    SNS_CHECK_TEXT_MSG(file.open(file_name, GVFile::modeRead), "file.open(file_name)", "file_name(%s)",
                       shownPath(file_name));
    return file.getLength();
}

int loadFromFile(const char* file_name, char* data, INT64 file_len)
{
    SNS_DBG_C(kColourWhite, "open file:%s\n", shownPath(file_name));
    if (!isTransferable(file_len))
        return kFailure;
    GVFile file;
    if (!file.open(file_name, GVFile::modeRead))
        return kFailure;
    const int32_t nSize = file.read(data, static_cast<uint32_t>(file_len));
    return nSize == file_len ? nSize : kFailure;
}

int saveToFile(char* file_name, char* data, INT64 file_len)
{
    FileReplacement file(file_name);
    SNS_CHECK_TEXT_MSG(file.open(), kOpenForWriteText, "file_name(%s)\n", shownPath(file_name));
    const int32_t nSize = file.write(data, file_len);
    if (!SNS_CHECK_TEXT_MSG(file_len == nSize, "file_len == (nSize=file.write(data, file_len))", "file_len(%d)\n",
                            static_cast<int32_t>(file_len)))
        return nSize;
    return file.commit() ? nSize : kFailure;
}

int keyValFromFile(char* file_name, KeyVal* p_pKeyVal, u32 p_nKeyValNum)
{
    GVFile file;
    const bool bOpened = SNS_CHECK_TEXT_MSG(file.open(file_name, GVFile::modeRead), "file.open(file_name)",
                                            "file_name(%s)\n", shownPath(file_name));
    const INT64 nBytes = recordBytes(p_nKeyValNum);
    const int32_t nSize = isTransferable(nBytes) ? file.read(p_pKeyVal, static_cast<uint32_t>(nBytes)) : kFailure;
    const bool bComplete = SNS_CHECK_TEXT_MSG(nSize == nBytes, "nSize == sizeof(KeyVal)*p_nKeyValNum",
                                              "file_name(%s) nSize(%d) sizeof(KeyVal) = %d, p_nKeyValNum(%d)\n",
                                              shownPath(file_name), nSize, static_cast<int>(sizeof(KeyVal)),
                                              static_cast<int>(p_nKeyValNum));
    return bOpened && bComplete ? SNS_SUCCESS : kFailure;
}

int keyValToFile(char* file_name, KeyVal* p_pKeyVal, u32 p_nKeyValSum)
{
    FileReplacement file(file_name);
    const bool bOpened = SNS_CHECK_TEXT_MSG(file.open(), kOpenForWriteText, "file_name(%s)\n", shownPath(file_name));
    const INT64 nBytes = recordBytes(p_nKeyValSum);
    const int32_t nSize = file.write(p_pKeyVal, nBytes);
    const bool bComplete = SNS_CHECK_TEXT_MSG(nSize == nBytes, "nSize == sizeof(KeyVal)*p_nKeyValSum",
                                              "nSize(%d) sizeof(KeyVal) = %d, p_nKeyValNum(%d)\n", nSize,
                                              static_cast<int>(sizeof(KeyVal)), static_cast<int>(p_nKeyValSum));
    return bOpened && bComplete && file.commit() ? SNS_SUCCESS : kFailure;
}

int getVersion(u32* p_pnVersion)
{
    const std::string path = sensorDevicePath(kVersionFile);
    char bytes[sizeof(u32)] = {0};
    // Read into a buffer first, so a short file leaves the caller's version untouched.
    if (loadFromFile(path.c_str(), bytes, sizeof(bytes)) <= 0)
        return kFailure;
    std::memcpy(p_pnVersion, bytes, sizeof(bytes));
    return SNS_SUCCESS;
}

int setVersion(u32 p_nVersion)
{
    std::string path = sensorDevicePath(kVersionFile);
    char bytes[sizeof(u32)] = {0};
    std::memcpy(bytes, &p_nVersion, sizeof(bytes));
    // A write cut short leaves the old file in place, so only a whole write stores the version.
    return saveToFile(&path[0], bytes, sizeof(bytes)) == static_cast<int>(sizeof(bytes)) ? SNS_SUCCESS : kFailure;
}
