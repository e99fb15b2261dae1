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
    return InputWaitProbe(pid).look();
}

InputWaitProbe::InputWaitProbe(qint64 pid)
{
    if (pid <= 0)
        return;
    // Plain system calls: this is asked once per prompt, and a file object costs more.
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%lld/syscall", static_cast<long long>(pid));
    m_fd = ::open(path, O_RDONLY | O_CLOEXEC);
}

InputWaitProbe::~InputWaitProbe()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

InputWait InputWaitProbe::look()
{
    if (m_fd < 0)
        return InputWait::Unknown;
    char buffer[256];
    const ssize_t got = ::pread(m_fd, buffer, sizeof buffer - 1, 0); // the file anew each time
    if (got <= 0)
        return InputWait::Unknown;
    return inputWaitFrom(QByteArray::fromRawData(buffer, got));
}

} // namespace qf
