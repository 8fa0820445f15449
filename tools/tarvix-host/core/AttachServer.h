// The running camera's door for other tarvix-host processes on its device root: a local socket,
// owner-only, whose calls run one thread each, taking turns with the owner's own commands.
#pragma once

#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AttachProtocol.h"
#include "Output.h"

class AttachServer {
public:
    // Runs one call with its output diverted into the connection; the call's exit status.
    using Handler = std::function<int(const attach::Call&, DivertedOutput&)>;

    // Listens at path, removing what an earlier owner left there (the lock says none is in use
    // now). Until the object ends, SIGINT and SIGTERM left at their default remove path and
    // alsoRemoved before they end the process. Throws std::system_error.
    AttachServer(const std::string& path, const std::string& alsoRemoved);
    // Stops taking calls, waits for the running ones and removes the socket.
    ~AttachServer();
    AttachServer(const AttachServer&) = delete;
    AttachServer& operator=(const AttachServer&) = delete;

    const std::string& path() const { return m_strPath; }
    // Calls run through handler from now on; the ones taken before wait for it.
    void open(Handler handler);

private:
    struct Worker {
        std::thread thread;
        int fd;
        bool done = false;
    };

    void acceptCalls();
    void take(int connection);
    void serveCall(Worker& worker);
    // The handler, once it is there; empty when the server stops first.
    Handler handlerWhenOpen();
    void reapDone();

    std::string m_strPath;
    int m_nListenFd = -1;
    int m_stopPipe[2] = {-1, -1};
    std::mutex m_mutex;
    std::condition_variable m_opened;
    Handler m_handler;
    bool m_bStopping = false;
    std::list<Worker> m_workers;
    std::thread m_acceptor;
};
