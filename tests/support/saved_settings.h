#pragma once

#include "core/app/core_context.h"
#include "core/files/settings_file_writer.h"
#include "core/ini/ini_file.h"

#include <QByteArray>
#include <QDir>
#include <QList>

#include <functional>
#include <utility>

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

// The [Config] lines of a main part with every key a save writes, so a file made by hand passes
// the whole-file check: the values given, "" for the others (an empty Modbus Version asks for no
// COM part). `values` may add keys of the COM part as well.
inline QByteArray wholeMainConfig(const QList<std::pair<QByteArray, QByteArray>> &values)
{
    QList<QByteArray> keys{"Version", "Controller", "TotalSlot", "IP Address", "Alias", "Modbus Version",
                           "I/O Scan Version", "Kelvix Version", "Portlane Lib Version", "TCPIP Lib Version", "WDT",
                           "WDTEventCount", "CPUStatus", "CPUResetEvents", "AIFilterFIFO"};
    for (int i = 0; i < 6; ++i) {
        for (const char *name : {"IPFilterStart", "IPFilterEnd", "IPFilterEnable"})
            keys << QByteArray(name) + QByteArray::number(i);
    }
    for (const auto &[key, value] : values) {
        if (!keys.contains(key))
            keys << key;
    }
    QByteArray text = "[Config]\r\n";
    for (const QByteArray &key : keys) {
        QByteArray value;
        for (const auto &[given, v] : values) {
            if (given == key)
                value = v;
        }
        text += key + '=' + value + "\r\n";
    }
    return text;
}

} // namespace rigwell::testing
