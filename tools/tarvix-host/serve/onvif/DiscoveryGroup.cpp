// The group's socket: bound to the group's own address and port (no unicast datagram reaches it),
// shared with other responders on the machine, its membership the only one it hears.
#include "DiscoveryGroup.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

namespace onvif {

sockaddr_in discoveryGroupAddress()
{
    sockaddr_in group {};
    group.sin_family = AF_INET;
    group.sin_port = htons(kDiscoveryGroupPort);
    inet_pton(AF_INET, kDiscoveryGroup, &group.sin_addr);
    return group;
}

int openDiscoveryGroup(const in_addr& local)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int yes = 1;
    // Without it Linux hands a group-bound socket the group's datagrams of every interface any
    // socket on the machine joined on.
    const int no = 0;
    const sockaddr_in group = discoveryGroupAddress();
    const ip_mreq membership {group.sin_addr, local};
    const bool joined = setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes)) == 0 &&
                        setsockopt(fd, IPPROTO_IP, IP_MULTICAST_ALL, &no, sizeof(no)) == 0 &&
                        bind(fd, reinterpret_cast<const sockaddr*>(&group), sizeof(group)) == 0 &&
                        setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof(membership)) == 0;
    if (!joined) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace onvif
