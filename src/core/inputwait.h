#pragma once

#include <QByteArray>

namespace qf {

// Whether a client process sits waiting for a line on its standard input: its line editor
// then waits in pselect6 (or select) on descriptor 0 alone, and its other questions in
// read() on descriptor 0. A client that runs, or waits on the network, shows something
// else. Read from /proc/<pid>/syscall.
enum class InputWait
{
    Waiting, // blocked until its standard input brings something
    Busy,    // running, or waiting on anything else
    Unknown  // cannot be told here (no such file, not allowed to read it)
};

InputWait inputWaitOf(qint64 pid);

// The same question asked again and again of one process: its /proc file stays open, and
// each look is one read of it (a prompt comes for every script line).
class InputWaitProbe
{
public:
    explicit InputWaitProbe(qint64 pid);
    ~InputWaitProbe();
    InputWaitProbe(const InputWaitProbe &) = delete;
    InputWaitProbe &operator=(const InputWaitProbe &) = delete;

    InputWait look();

private:
    int m_fd = -1;
};

// The same, from the text of /proc/<pid>/syscall: the system call number and its arguments
// in hexadecimal ("270 0x1 0x7ffc… …"), or "running".
InputWait inputWaitFrom(const QByteArray &syscallText);

} // namespace qf
