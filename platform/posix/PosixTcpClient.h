#pragma once
#include "platform/TcpClient.h"

namespace cv {

// POSIX sockets: connects without blocking, waits with poll.
class TPosixTcpClient : public ITcpClient {
public:
    std::unique_ptr<ITcpConnection> Connect(const std::string& host, uint16_t port,
                                            const TCancelled& cancelled) override;
};

} // namespace cv
