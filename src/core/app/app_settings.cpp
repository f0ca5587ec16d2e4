#include "core/app/app_settings.h"

#include "core/platform/text_files.h"

#include <QFileInfo>

namespace rigwell::app {

QByteArray InitialConfigFileBytes()
{
    return QByteArrayLiteral("[Main]\r\nIP=192.168.255.1\r\nScale=Val\r\n");
}

QString EnsureConfigFile(const platform::AppPaths &paths, QString *error)
{
    const QString path = paths.resolve(kConfigFileName);
    if (!QFileInfo::exists(path))
        platform::writeFileAtomically(path, InitialConfigFileBytes(), error);
    return path;
}

QString ConfiguredIp(const ini::IniFile &iniConfig)
{
    const QString ip = iniConfig.GetKeyNoNul(kSectionMain, kKeyIp);
    return ip.isEmpty() ? kDefaultIp : ip;
}

QString ConfiguredScale(ini::IniFile &iniConfig)
{
    QString scale = iniConfig.GetKeyNoNul(kSectionMain, kKeyScale);
    if (scale.isEmpty()) {
        scale = QStringLiteral("Val");
        iniConfig.WriteKey(kSectionMain, kKeyScale, scale);
    }
    return scale;
}

std::optional<int> ConfiguredComIndex(const ini::IniFile &iniConfig)
{
    const QString text = iniConfig.GetKeyNoNul(kSectionMain, kKeyCom).trimmed();
    if (text.isEmpty())
        return 0;
    bool ok = false;
    const int index = text.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return index;
}

} // namespace rigwell::app
