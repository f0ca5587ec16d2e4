/*
 * Resolves a relative path inside a folder one component at a time, giving each component the
 * spelling of an existing entry that matches it without regard to case. The spelling chosen for
 * one component decides the folder that the next component is looked up in.
 */
#include "core/platform/app_paths.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>

namespace rigwell::platform {

namespace {

// The existing entry of `folder` named `name` in any case, or `name` itself.
QString matchEntry(const QString &folder, const QString &name)
{
    QDir dir(folder);
    // A missing folder has no entries, so the given spelling is kept, and each later component
    // keeps its own because it is looked up inside this missing folder.
    if (!dir.exists())
        return name;
    // ".." is never listed (NoDotAndDotDot), so it passes through unchanged and the closing
    // cleanPath of resolveIn folds it away.
    if (name == u"..")
        return name;
    QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                            | QDir::NoDotAndDotDot,
                                        QDir::Unsorted);
    // Sorting fixes which spelling wins: "README" comes before "Readme" and "readme" because
    // uppercase code units sort first.
    std::sort(entries.begin(), entries.end());
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return name;
}

} // namespace

AppPaths::AppPaths()
    : AppPaths(QCoreApplication::applicationDirPath())
{
}

AppPaths::AppPaths(const QString &programFolder)
{
    setProgramFolder(programFolder);
}

void AppPaths::setProgramFolder(const QString &folder)
{
    m_programFolder = QDir::cleanPath(QDir::fromNativeSeparators(folder));
}

QString AppPaths::resolve(const QString &relative) const
{
    return resolveIn(m_programFolder, relative);
}

QString AppPaths::resolveIn(const QString &folder, const QString &relative)
{
    QString path = QDir::cleanPath(QDir::fromNativeSeparators(folder));
    // For example, "Data\\Logs//x.csv" gives the parts Data, Logs and x.csv; empty parts from
    // doubled or leading separators are dropped.
    const QStringList parts = QString(relative).replace(u'\\', u'/').split(u'/', Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        if (part == u".")
            continue;
        const QString name = matchEntry(path, part);
        // A cleaned root such as "/" already ends in a slash, so no second one is added.
        path = path.endsWith(u'/') ? path + name : path + u'/' + name;
    }
    return QDir::cleanPath(path);
}

bool AppPaths::isPlainName(const QString &text)
{
    return !text.isEmpty() && text != u"." && text != u".." && !text.contains(u'/')
        && !text.contains(u'\\') && !text.contains(QChar(u'\0'));
}

} // namespace rigwell::platform
