// Host file class on POSIX files. A failed open makes every later read/write return -1
// and getLength 0, so callers may go on calling it after a failure. Only regular files open
// (a FIFO, a device or a directory is a failed open, never a wait), unless modeDirectory asks
// for a directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class GVFile {
public:
    static constexpr int modeRead = 0x01;
    static constexpr int modeWrite = 0x02;
    static constexpr int modeTruncate = 0x40;  // with modeWrite: create when missing, empty when present
    static constexpr int modeNoFollow = 0x100; // refuse to open through a symbolic link
    static constexpr int modeExclusive = 0x200; // with modeTruncate: only a file that did not exist
    static constexpr int modeDirectory = 0x400; // a directory, opened only to sync it

    GVFile() = default;
    ~GVFile();
    GVFile(const GVFile&) = delete;
    GVFile& operator=(const GVFile&) = delete;

    bool open(const char* path, int mode);
    void close();
    // Byte counts; negative on failure or when no file is open.
    int32_t read(void* buf, uint32_t n);
    int32_t write(const void* buf, uint32_t n);
    // Size of the open file in bytes; 0 when none is open.
    int64_t getLength();
    // Pushes written bytes to the device; false when none is open or the sync failed.
    bool sync();
    int getFileHandle() const { return m_nFd; }
    // Next line of the file behind handle, without its line end; "" at the end. A line longer
    // than kMaxLineBytes comes in pieces of that length. The file is read in blocks and the
    // offset set back to just after the line, so handle must be of a seekable file.
    static std::string ReadOneLine(int handle);
    static constexpr size_t kMaxLineBytes = 4096;

private:
    int m_nFd = -1;
};
