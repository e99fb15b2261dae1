/*
 * Keeps a loopback socket and a thread serving it in step. start() makes the socket, the wake pipe
 * and then the thread, so the loop finds both descriptors ready; stop() raises the flag, wakes the
 * loop, joins and only then closes. Whether the thread is joinable decides if either call has work
 * to do.
 */
#include "loopbacklistener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qf::test {

void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

LoopbackListener::LoopbackListener(std::function<void()> loop) : m_loop(std::move(loop)) {}

LoopbackListener::~LoopbackListener()
{
    stop();
}

bool LoopbackListener::start(const char *name, QString *error)
{
    auto fail = [this, name, error](const char *what) {
        if (error)
            *error = QStringLiteral("%1: %2: %3")
                         .arg(QLatin1String(name), QLatin1String(what),
                              QString::fromLocal8Bit(std::strerror(errno)));
        // Comes after errno was turned into text, since close() may change it.
        closeAll();
        return false;
    };
    if (isRunning())
        return true;
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_listener < 0)
        return fail("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        return fail("bind");
    if (::listen(m_listener, 64) != 0)
        return fail("listen");
    // The port was left at 0 in the address, so the system picked one at bind(); this reads it
    // back.
    if (::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return fail("getsockname");
    m_port = ntohs(address.sin_port);
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return fail("pipe");
    // Cleared before the thread starts, so a stopped listener can be started again.
    m_stopping = false;
    m_thread = std::thread(m_loop);
    return true;
}

void LoopbackListener::stop()
{
    if (!m_thread.joinable())
        return;
    m_stopping = true;
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = ::write(m_wake[1], &byte, 1);
    // Joined before closing, because the loop still polls these descriptors.
    m_thread.join();
    closeAll();
}

void LoopbackListener::closeListener()
{
    closeFd(m_listener);
}

void LoopbackListener::closeAll()
{
    closeFd(m_listener);
    closeFd(m_wake[0]);
    closeFd(m_wake[1]);
}

} // namespace qf::test
