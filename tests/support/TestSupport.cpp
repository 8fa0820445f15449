// Test helpers: device roots, file bytes, the recording video-stream module, stdout capture.
#include "TestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

#include "ISensorController.h"
#include "SimIsp.h"
#include "TiXmlDocumentEx.h"

namespace fs = std::filesystem;

namespace {

// Gives tests a throwaway directory that stands in for the device's file system, plus fakes and
// byte helpers to check what the code under test writes, notifies or prints. A DeviceRoot
// publishes its directory through the process-wide TARVIX_ROOT variable, so it has to exist before
// code that looks the variable up, and two roots must not overlap: the later one takes the
// variable over, and whichever is destroyed first clears it. The recording module shares its lists
// between threads under one mutex. StdoutCapture swaps file descriptor 1 for a temporary file
// until its text is asked for.
const char* const kWrittenDirs[] = {"/mnt/mtd/code/config_file", "/mnt/mtd/log", "/mnt/mtd/sign", "/tmp"};

} // namespace

DeviceRoot::DeviceRoot(bool withReferenceTree)
{
    // A writable array, because mkdtemp replaces the X's in place with the name it created.
    char pattern[] = "/tmp/tarvix-test-XXXXXX";
    if (!mkdtemp(pattern))
        throw std::runtime_error("mkdtemp failed");
    m_strPath = pattern;
    if (withReferenceTree)
        fs::copy(TARVIX_DEVICE_TREE, m_strPath, fs::copy_options::recursive);
    for (const char* dir : kWrittenDirs)
        fs::create_directories(m_strPath + dir);
    setenv("TARVIX_ROOT", m_strPath.c_str(), 1);
}

DeviceRoot::~DeviceRoot()
{
    unsetenv("TARVIX_ROOT");
    std::error_code ec;
    // A test may have taken permissions off the root, which would stop the removal. The error_code
    // overloads keep a failed cleanup from throwing out of the destructor.
    fs::permissions(m_strPath, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(m_strPath, ec);
}

// Plain concatenation, since joining with the path operator / would drop the root when the right
// side is absolute. With root /tmp/r, "/mnt/mtd/log" becomes /tmp/r/mnt/mtd/log.
std::string DeviceRoot::file(const std::string& fixedPath) const { return m_strPath + fixedPath; }

bool DeviceRoot::exists(const std::string& fixedPath) const { return fs::exists(file(fixedPath)); }

std::string DeviceRoot::read(const std::string& fixedPath) const { return readFileBytes(file(fixedPath)); }

void DeviceRoot::write(const std::string& fixedPath, const std::string& bytes) const
{
    fs::create_directories(fs::path(file(fixedPath)).parent_path());
    writeFileBytes(file(fixedPath), bytes);
}

void DeviceRoot::remove(const std::string& fixedPath) const
{
    std::error_code ec;
    fs::remove(file(fixedPath), ec);
}

void DeviceRoot::setMachineInfo(int deviceType, const std::string& model, const std::string& code) const
{
    std::ostringstream text;
    text << "DeviceType=" << deviceType << "\nHardwareModel=" << model << "\nHardwareCode=" << code << "\n";
    write("/mnt/mtd/code/factory_setting/machineinfo.ini", text.str());
}

void resetProcessorAndOffers()
{
    simisp::reset();
    setshowBeawayFalg(false);
}

std::string reprinted(const std::string& text)
{
    TiXmlDocumentEx doc;
    doc.LoadMem(text.c_str(), TIXML_ENCODING_UTF8);
    std::string out;
    doc.getXmlString(out);
    return out;
}

std::string readFileBytes(const std::string& path)
{
    // A file that can't be opened reads as an empty string, just like an empty file; use
    // DeviceRoot::exists to tell them apart.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::map<std::string, std::string> filesUnder(const std::string& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file())
            files[entry.path().string()] = readFileBytes(entry.path().string());
    }
    return files;
}

std::vector<std::string> textLines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream stream(text);
    // A final line end adds no empty line, but blank lines inside stay: "a\n\nb\n" gives "a", "",
    // "b".
    for (std::string line; std::getline(stream, line);)
        result.push_back(line);
    return result;
}

void writeFileBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string keyValBytes(const std::vector<KeyVal>& records)
{
    std::string bytes(records.size() * sizeof(KeyVal), '\0');
    if (!records.empty())
        std::memcpy(&bytes[0], records.data(), bytes.size());
    return bytes;
}

std::vector<KeyVal> keyValsOf(const std::string& bytes)
{
    // The division drops a trailing partial record, so bytes for two and a half records give two.
    std::vector<KeyVal> records(bytes.size() / sizeof(KeyVal));
    if (!records.empty())
        std::memcpy(records.data(), bytes.data(), records.size() * sizeof(KeyVal));
    return records;
}

int RecordingVideoModule::getStreamParams(std::vector<AVStreamParam>& list) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    list = m_streams;
    return 0;
}

int RecordingVideoModule::notifySensorParam(int channel, int key, int value) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Recorded before the result is chosen, so a notification answered with a failure is listed
    // too.
    m_notes.push_back({channel, key, value});
    if (m_bFailing && (m_nFailKey == -1 || m_nFailKey == key))
        return m_nFailResult;
    return 0;
}

void RecordingVideoModule::addStream(int frameRate, int encoderType, int height)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    AVStreamParam stream;
    stream.setFrameRate(frameRate);
    stream.setVideoEncoderType(encoderType);
    stream.setVideoHeight(height);
    m_streams.push_back(stream);
}

void RecordingVideoModule::failKey(int key, int result)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nFailKey = key;
    m_nFailResult = result;
    // A result of 0 turns failing off, whatever the key. Each call replaces the previous rule:
    // after failKey(-1, 5), failKey(7, 5) leaves key 7 alone failing.
    m_bFailing = result != 0;
}

std::vector<Notification> RecordingVideoModule::notifications() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_notes;
}

void RecordingVideoModule::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Streams and the failure rule stay in force.
    m_notes.clear();
}

StdoutCapture::StdoutCapture()
{
    char pattern[] = "/tmp/tarvix-stdout-XXXXXX";
    int fd = mkstemp(pattern);
    if (fd < 0)
        throw std::runtime_error("mkstemp failed");
    m_strFile = pattern;
    // Text still buffered from before the capture must reach the old output, not the file.
    fflush(stdout);
    m_nSavedFd = dup(STDOUT_FILENO);
    dup2(fd, STDOUT_FILENO);
    ::close(fd);
}

StdoutCapture::~StdoutCapture() { text(); }

std::string StdoutCapture::text()
{
    if (!m_bDone) {
        // Flushed while descriptor 1 is still the file; after the dup2 the buffered tail would go
        // to the real output and be missing from the text.
        fflush(stdout);
        dup2(m_nSavedFd, STDOUT_FILENO);
        ::close(m_nSavedFd);
        m_strText = readFileBytes(m_strFile);
        std::remove(m_strFile.c_str());
        m_bDone = true;
    }
    return m_strText;
}
