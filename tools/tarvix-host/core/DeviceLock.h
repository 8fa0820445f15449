// One running camera per device root: a lock on the root's directory, and a record in the root
// naming the process that holds it and the socket where it takes attached calls.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

struct OwnerRecord {
    pid_t pid = 0;
    std::string command; // the owner's command line
    std::string socket;  // empty: the owner takes no attached calls
};

// "pid 1234: tarvix-host serve --port 0".
std::string describeOwner(const OwnerRecord& owner);

// The lock is an flock on the root directory: it ends with the process however it ends, so a
// killed owner's root is free at once, and nothing is written into the root to take it.
class DeviceLock {
public:
    // Throws std::system_error when the root cannot be opened.
    explicit DeviceLock(const std::string& root);
    // Removes the record when this process wrote it; the lock goes with the descriptor.
    ~DeviceLock();
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

    // Takes the lock when it is free; false when another process holds it.
    bool tryTake();
    // Waits until the lock is free and takes it.
    void take();
    // The record of the process holding the lock; nothing while it has written none (yet).
    std::optional<OwnerRecord> owner() const;
    // Writes this process's record whole (a reader sees the old one or the new one); socket: as
    // in OwnerRecord. Throws std::system_error when it cannot be written.
    void announce(const std::string& command, const std::string& socket);
    // Where the record is.
    std::string recordPath() const;

private:
    std::string m_strRoot;
    int m_nFd = -1;
    bool m_bAnnounced = false;
};

// Where the owner of root listens: <root>/tarvix-host.sock, or, when that path does not fit a
// local socket address, a name made from the root in the user's runtime directory
// ($XDG_RUNTIME_DIR, else /tmp/tarvix-host-UID, made owner-only and checked to be the user's).
// Throws std::runtime_error when there is no such directory that is safe to use.
std::string socketPathFor(const std::string& root);
