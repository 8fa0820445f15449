// The library's console, kept off the results: read from a pipe, appended to a log file that is
// rotated at a size cap, and shown on standard error as "console: " lines when asked.
#pragma once

#include <mutex>
#include <string>
#include <thread>

#include "GuardedFile.h"

class ConsoleRelay {
public:
    // shown: every line also goes to standard error. Throws BadInput when no pipe can be made.
    explicit ConsoleRelay(bool shown);
    // Takes in what is still on the way and gives standard output back.
    ~ConsoleRelay();
    ConsoleRelay(const ConsoleRelay&) = delete;
    ConsoleRelay& operator=(const ConsoleRelay&) = delete;

    // Where the log goes. Own: the device root's log, where a link, a FIFO or a device is
    // refused; Named: a file the user named, which may be a link or a device (/dev/null).
    enum class LogFile { Own, Named };

    // Opens the log file. required: a file that cannot be opened is bad input; otherwise the
    // lines are dropped.
    void openLog(const std::string& file, LogFile kind, bool required);
    // Appends header and every console line so far, then the rest of the run, to the open log.
    // Until then lines are held, so that a run stopped by bad input leaves no log behind.
    void startLog(const std::string& header);

    // A log file passing this is renamed to FILE.1 (replacing the one before) and begun anew.
    static constexpr off_t kMaxLogBytes = 1 << 20;

    // The program's own standard output, for results.
    int resultsFd() const { return m_nResultsFd; }

private:
    void relay();
    void take(const std::string& line);
    void append(const std::string& bytes);
    void rotate();

    bool m_bShown;
    int m_nResultsFd = -1;
    int m_nReadFd = -1;
    std::mutex m_mutex;
    guarded::File m_log;
    std::string m_strLogFile;
    LogFile m_eLogKind = LogFile::Own;
    bool m_bAttached = false;
    std::string m_strHeld;
    std::thread m_thread;
};
