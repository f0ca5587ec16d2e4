#pragma once

#include "core/ini/ini_file.h"
#include "core/platform/app_paths.h"

#include <QString>

#include <optional>

namespace rigwell::app {

// The application settings file config.ini beside the program: section Main (IP, Scale, COM),
// section language (language) and section Search (the station search's lists). Each value is
// written when the user changes it; nothing is written at exit.
inline const QString kConfigFileName = QStringLiteral("config.ini");
inline const QString kDefaultIp = QStringLiteral("192.168.255.1");
inline const QString kSectionMain = QStringLiteral("Main");
inline const QString kKeyIp = QStringLiteral("IP");
inline const QString kKeyScale = QStringLiteral("Scale");
inline const QString kKeyCom = QStringLiteral("COM");

// The content a missing config.ini starts with: exactly three lines.
QByteArray initialConfigFileBytes();

// Creates config.ini (matched in any case) with its three lines when it does not exist and
// returns its path. `error` receives the reason when the file could not be created.
QString ensureConfigFile(const platform::AppPaths &paths, QString *error = nullptr);

// Main/IP, or the default address when it is empty; the file is not changed.
QString configuredIp(const ini::IniFile &iniConfig);

// Main/Scale; an empty value becomes "Val" and is written back.
QString configuredScale(ini::IniFile &iniConfig);

// Main/COM as a list index: 0 when empty; nothing when it is not a whole number.
std::optional<int> configuredComIndex(const ini::IniFile &iniConfig);

} // namespace rigwell::app
