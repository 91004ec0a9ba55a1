/*
 * Finds a free X display number by binding a listening TCP socket on loopback at port 6000 plus
 * the number. The socket is kept but never accepted from, so clients connect and then wait.
 */
#include "tests/support/silent_x_display.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <utility>

namespace fhtest {

SilentXDisplay::SilentXDisplay(int firstNumber) {
    for (int number = firstNumber; number < firstNumber + 100 && m_name.empty(); ++number) {
        platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Display 7, for example, listens on port 6007.
        address.sin_port = htons(static_cast<uint16_t>(6000 + number));
        if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(fd.Get(), 8) == 0) {
            m_fd = std::move(fd);
            m_name = "127.0.0.1:" + std::to_string(number);
        }
    }
}

}  // namespace fhtest
