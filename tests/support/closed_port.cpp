#include "closed_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

ClosedPort::ClosedPort(quint16 port) : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port); // 0: the system picks a free one
    socklen_t length = sizeof(address);
    // A given port may still hold connections of an earlier test in TIME_WAIT; a listener on it
    // still makes the bind fail.
    const int reuse = 1;
    const bool reuseSet =
        port == 0 || ::setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) == 0;
    if (socket_ < 0 || !reuseSet ||
        ::bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (socket_ >= 0)
            ::close(socket_);
        throw std::runtime_error(port == 0 ? std::string("no loopback port could be bound")
                                           : "loopback port " + std::to_string(port) +
                                                 " is taken by another program");
    }
    port_ = ntohs(address.sin_port);
}

ClosedPort::~ClosedPort()
{
    ::close(socket_);
}

QString ClosedPort::baseAddress() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port_);
}
