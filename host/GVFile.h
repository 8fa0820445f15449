/// \file
/// Host file class on POSIX files. Only regular files open (a FIFO, a device or a directory is
/// a failed open, never a wait), unless modeDirectory asks for a directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/// One open file. A failed open makes every later read/write return -1 and getLength 0, so
/// callers may go on calling it after a failure. One object is for one thread at a time.
class GVFile {
public:
    static constexpr int modeRead = 0x01;      ///< open for reading
    static constexpr int modeWrite = 0x02;     ///< open for writing
    static constexpr int modeTruncate = 0x40;  ///< with modeWrite: create when missing, empty when present
    static constexpr int modeNoFollow = 0x100; ///< refuse to open through a symbolic link
    static constexpr int modeExclusive = 0x200; ///< with modeTruncate: only a file that did not exist
    static constexpr int modeDirectory = 0x400; ///< a directory, opened only to sync it

    /// No file open.
    GVFile() = default;
    /// Closes the file.
    ~GVFile();
    GVFile(const GVFile&) = delete;
    GVFile& operator=(const GVFile&) = delete;

    /// Opens path with the mode bits (closing a file already open); false when it cannot.
    bool open(const char* path, int mode);
    /// Closes the file; nothing when none is open.
    void close();
    /// Reads up to n bytes into buf: the count read, negative on failure or when no file is open.
    int32_t read(void* buf, uint32_t n);
    /// Writes the n bytes of buf: the count written, negative on failure or when no file is open.
    int32_t write(const void* buf, uint32_t n);
    /// Size of the open file in bytes; 0 when none is open.
    int64_t getLength();
    /// Pushes written bytes to the device; false when none is open or the sync failed.
    bool sync();
    /// Test control: every sync fails from now on (true), as on a failing device, or works
    /// again (false). Any thread.
    static void failSyncs(bool fail);
    /// The file descriptor; -1 when none is open.
    int getFileHandle() const { return m_nFd; }
    /// Next line of the file behind handle, without its line end ("\n" or "\r\n"); "" at the end.
    /// A line of up to kMaxLineBytes comes whole, a longer one in pieces of that length. The file
    /// is read in blocks and the offset set back to just after what is returned, so handle must
    /// be of a seekable file.
    static std::string ReadOneLine(int handle);
    static constexpr size_t kMaxLineBytes = 4096; ///< the longest piece ReadOneLine returns

private:
    int m_nFd = -1;
};
