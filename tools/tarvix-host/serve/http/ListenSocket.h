// The server's listening socket, made here so that its options and backlog are ours.
#pragma once

#include <string>

class ListenSocket {
public:
    // Binds address:port (port 0: any free one) and listens; valid() tells whether it could.
    ListenSocket(const std::string& address, int port);
    ~ListenSocket();
    ListenSocket(const ListenSocket&) = delete;
    ListenSocket& operator=(const ListenSocket&) = delete;

    bool valid() const { return m_nFd >= 0; }
    int port() const { return m_nPort; }
    // Why it is not valid: the failed call and the system's error text ("bind: Address already in use").
    const std::string& problem() const { return m_strProblem; }
    // Hands the descriptor to whoever closes it from now on.
    int release();

private:
    int m_nFd = -1;
    int m_nPort = -1;
    std::string m_strProblem;
};
