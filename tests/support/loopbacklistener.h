#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <thread>

namespace qf::test {

// Closes `fd` when it is open and leaves it at -1.
void closeFd(int &fd);

// What the tests' own servers on 127.0.0.1 share: a listening socket at a free port, a
// wake pipe and a thread running the server's loop. The loop polls wakeFd() beside
// listenerFd() and its connections and ends when stopping() turns true or the wake pipe
// becomes readable; it may close the listener itself before it drops its connections.
class LoopbackListener
{
public:
    explicit LoopbackListener(std::function<void()> loop);
    ~LoopbackListener(); // stops
    LoopbackListener(const LoopbackListener &) = delete;
    LoopbackListener &operator=(const LoopbackListener &) = delete;

    // Listens on a free port of 127.0.0.1 and starts the loop's thread. On failure returns
    // false and, when `error` is given, says why, starting with `name`.
    bool start(const char *name, QString *error);
    // Wakes the loop, waits for its thread to end and closes the socket and the pipe.
    void stop();
    bool isRunning() const { return m_thread.joinable(); }

    quint16 port() const { return m_port; }

    // For the loop.
    int listenerFd() const { return m_listener; }
    int wakeFd() const { return m_wake[0]; }
    bool stopping() const { return m_stopping; }
    void closeListener();

private:
    void closeAll();

    const std::function<void()> m_loop;
    quint16 m_port = 0;
    int m_listener = -1;
    int m_wake[2] = {-1, -1}; // a pipe: a byte written to it tells the thread to stop
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

} // namespace qf::test
