#include "core/app/trace_file.h"

#include "core/platform/file_lock.h"

#include <QFileInfo>

#include <unistd.h>

namespace rigwell::app {

bool TraceFile::openOnce(const QString &path)
{
    if (m_file.isOpen())
        return true;
    // Another instance traces into debug.txt: this one takes the next free name instead of
    // emptying that file under it ("debug-2.txt", ...).
    const QFileInfo info(path);
    for (int n = 1; n <= 9; ++n) {
        const QString name = n == 1 ? path
                                    : info.absolutePath() + u'/' + info.completeBaseName() + u'-' + QString::number(n)
                                          + u'.' + info.suffix();
        platform::LockedFile lock;
        const platform::LockedFile::Result result = lock.open(name);
        if (result == platform::LockedFile::Result::Taken)
            continue;
        if (result == platform::LockedFile::Result::Failed)
            return false;
        // The lock lives with the open file until the process ends.
        const int fd = lock.takeFd();
        if (::ftruncate(fd, 0) != 0 || !m_file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            return false;
        }
        m_name = name;
        return true;
    }
    return false;
}

void TraceFile::writeLine(const QString &text)
{
    if (!m_file.isOpen())
        return;
    m_file.write(text.toUtf8());
    m_file.write("\r\n");
    m_file.flush();
}

void TraceFile::close() { m_file.close(); }

} // namespace rigwell::app
