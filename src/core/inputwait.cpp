#include "inputwait.h"

#include <QList>

#include <cstdio>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qf {

namespace {

bool isInputWait(long call, qulonglong firstArgument)
{
    // select and pselect6 take the number of descriptors first: 1 watches descriptor 0 only.
#ifdef __NR_pselect6
    if (call == __NR_pselect6)
        return firstArgument == 1;
#endif
#ifdef __NR_select
    if (call == __NR_select)
        return firstArgument == 1;
#endif
    return call == __NR_read && firstArgument == 0; // read() takes the descriptor first
}

} // namespace

InputWait inputWaitFrom(const QByteArray &syscallText)
{
    const QList<QByteArray> fields = syscallText.trimmed().split(' ');
    if (fields.isEmpty() || fields.first().isEmpty())
        return InputWait::Unknown;
    if (fields.first() == "running")
        return InputWait::Busy;
    bool callOk = false;
    const long call = fields.first().toLong(&callOk);
    if (!callOk)
        return InputWait::Unknown;
    if (call < 0 || fields.size() < 2)
        return InputWait::Busy; // blocked, but not in a system call it names
    bool argumentOk = false;
    const qulonglong first = fields.at(1).toULongLong(&argumentOk, 16);
    if (!argumentOk)
        return InputWait::Unknown;
    return isInputWait(call, first) ? InputWait::Waiting : InputWait::Busy;
}

InputWait inputWaitOf(qint64 pid)
{
    if (pid <= 0)
        return InputWait::Unknown;
    // Plain system calls: this is asked once per prompt, and a file object costs more.
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%lld/syscall", static_cast<long long>(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return InputWait::Unknown;
    char buffer[256];
    const ssize_t got = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (got <= 0)
        return InputWait::Unknown;
    return inputWaitFrom(QByteArray(buffer, got));
}

} // namespace qf
