#include "core/app/trace_file.h"

namespace rigwell::app {

bool TraceFile::openOnce(const QString &path)
{
    if (m_file.isOpen())
        return true;
    m_file.setFileName(path);
    return m_file.open(QIODevice::WriteOnly | QIODevice::Truncate);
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
