#pragma once

#include <QString>

namespace rigwell::platform {

// The program folder and the names beside it. File and folder names are matched without regard
// to case: each component of a relative path takes the spelling of an existing entry (the first
// in sorted order when several spellings exist) and keeps the given spelling otherwise, so a
// file that is created later gets the given name. Paths use "/"; "\" in a relative path is read
// as "/" too.
class AppPaths
{
public:
    // The folder of the running program.
    AppPaths();
    explicit AppPaths(const QString &programFolder);

    const QString &programFolder() const { return m_programFolder; }
    void setProgramFolder(const QString &folder);

    // Absolute path of `relative` inside the program folder, matched without regard to case.
    QString resolve(const QString &relative) const;
    // The same walk inside any folder (a folder the user chose, for example).
    static QString resolveIn(const QString &folder, const QString &relative);
    // The path of a thing beside the program; the same as resolve().
    QString path(const QString &relative) const { return resolve(relative); }

    // True when `text` can be used as one name in a path: not empty, not "." or "..", without
    // "/", "\" or NUL. Names from users, files and controllers are checked with it.
    static bool isPlainName(const QString &text);

private:
    QString m_programFolder;
};

} // namespace rigwell::platform
