#pragma once
#include "platform/TcpClient.h"

namespace cv {

// Winsock: connects without blocking and keeps the socket so, waits with select.
class TWin32TcpClient : public ITcpClient {
public:
    std::unique_ptr<ITcpConnection> Connect(const std::string& host, uint16_t port,
                                            const TCancelled& cancelled) override;
};

} // namespace cv
