#pragma once

#include <QFile>
#include <QString>

namespace rigwell::app {

// The trace file debug.txt beside the program: created (or emptied) by the first load of the
// main window and kept open, with one handle and an advisory lock, until the process ends; a
// second instance traces into the next free name ("debug-2.txt") instead of emptying it. The
// console's information queries write one line per command into it.
class TraceFile
{
public:
    TraceFile() = default;
    TraceFile(const TraceFile &) = delete;
    TraceFile &operator=(const TraceFile &) = delete;

    // Opens `path` for writing unless a file is already open; a second call changes nothing.
    // False when the file could not be opened.
    bool openOnce(const QString &path);
    bool isOpen() const { return m_file.isOpen(); }
    const QString &fileName() const { return m_name; }

    // Writes the text and CR LF, at once.
    void writeLine(const QString &text);
    void close();

private:
    QFile m_file;
    QString m_name;
};

} // namespace rigwell::app
