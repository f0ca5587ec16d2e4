#pragma once

#include "core/app/core_context.h"
#include "core/files/settings_file_writer.h"
#include "core/ini/ini_file.h"

#include <QDir>

#include <functional>

namespace rigwell::testing {

// What a settings file saved now holds: the file is written into `folder` by `save` (one of the
// writer's parts) and read back key by key. Empty with the writer's error when the save failed.
struct SavedSettings
{
    bool saved = false;
    QString error;
    QString path;

    QString key(const QString &section, const QString &name) const
    {
        ini::IniFile file(path);
        return file.GetKey(section, name);
    }
};

inline SavedSettings saveSettingsNow(CoreContext &ctx, const QString &folder,
                                     bool (files::SettingsFileWriter::*save)(const QString &)
                                     = &files::SettingsFileWriter::SaveProjectFile)
{
    SavedSettings result;
    result.path = QDir(folder).filePath(QStringLiteral("saved_next.ini"));
    files::SettingsFileWriter writer(ctx);
    result.saved = (writer.*save)(result.path);
    result.error = writer.lastError();
    return result;
}

} // namespace rigwell::testing
