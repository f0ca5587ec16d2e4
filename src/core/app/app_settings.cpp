/*
 * Reads and seeds the Main section of config.ini. ensureConfigFile writes the three starting lines
 * only when the file is missing. configuredIp and configuredComIndex only read, while
 * configuredScale writes "Val" back when the value is empty.
 */
#include "core/app/app_settings.h"

#include "core/platform/text_files.h"

#include <QFileInfo>

namespace rigwell::app {

QByteArray initialConfigFileBytes()
{
    return QByteArrayLiteral("[Main]\r\nIP=192.168.255.1\r\nScale=Val\r\n");
}

QString ensureConfigFile(const platform::AppPaths &paths, QString *error)
{
    const QString path = paths.resolve(kConfigFileName);
    // An existing file is left as it is. A failed write still returns the path, and the reason
    // goes to `error`.
    if (!QFileInfo::exists(path))
        platform::writeFileAtomically(path, initialConfigFileBytes(), error);
    return path;
}

QString configuredIp(const ini::IniFile &iniConfig)
{
    const QString ip = iniConfig.getKeyNoNul(kSectionMain, kKeyIp);
    // An empty IP falls back to kDefaultIp, the same address the starting content writes.
    return ip.isEmpty() ? kDefaultIp : ip;
}

QString configuredScale(ini::IniFile &iniConfig)
{
    QString scale = iniConfig.getKeyNoNul(kSectionMain, kKeyScale);
    if (scale.isEmpty()) {
        scale = QStringLiteral("Val");
        iniConfig.WriteKey(kSectionMain, kKeyScale, scale);
    }
    return scale;
}

std::optional<int> configuredComIndex(const ini::IniFile &iniConfig)
{
    // Whitespace is trimmed first, so " 3 " gives 3 and a value of only spaces counts as empty and
    // gives 0.
    const QString text = iniConfig.getKeyNoNul(kSectionMain, kKeyCom).trimmed();
    if (text.isEmpty())
        return 0;
    bool ok = false;
    const int index = text.toInt(&ok);
    // Text that is not a number, such as "COM3", gives nothing. A signed number such as "-1"
    // passes as -1, since no range is checked here.
    if (!ok)
        return std::nullopt;
    return index;
}

} // namespace rigwell::app
