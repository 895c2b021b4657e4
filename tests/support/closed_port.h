#pragma once

#include <QString>

// A loopback port on which every connection is refused: a TCP socket stays bound to it without
// listening. While the object lives no other socket can take the port, so the refusal is certain,
// unlike a port that was free a moment ago.
class ClosedPort
{
public:
    // Binds the given port on 127.0.0.1, or a free one for 0; throws std::runtime_error when it
    // cannot be bound (another program uses it).
    explicit ClosedPort(quint16 port = 0);
    ~ClosedPort();
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;

    quint16 port() const { return port_; }
    QString baseAddress() const; // "http://127.0.0.1:<port>"

private:
    int socket_ = -1;
    quint16 port_ = 0;
};
