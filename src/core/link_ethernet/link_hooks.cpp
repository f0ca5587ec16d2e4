#include "core/link_ethernet/link_hooks.h"

#include "core/app/core_context.h"
#include "core/platform/text_files.h"

#include <QFileInfo>

namespace rigwell::link_ethernet {

QByteArray tagFileTemplate()
{
    QByteArray text = "[Main]\r\nIP=\r\n";
    for (const char *table : {"DITable", "DOTable", "AITable", "AOTable"}) {
        text += QByteArray("[") + table + "]\r\n";
        for (int row = 1; row <= 64; ++row) {
            const QByteArray key = "ROW" + QByteArray::number(row);
            text += key + "_COL7=\r\n" + key + "_COL8=\r\n";
        }
    }
    return text;
}

void LinkHooks::OpenTagFile(CoreContext &core, const QString &ipText)
{
    if (ipText.isEmpty() || !platform::AppPaths::isPlainName(ipText))
        return;
    const QString path = core.paths.resolve(QStringLiteral("tag_setting/") + ipText
                                            + QStringLiteral(".ini"));
    if (!QFileInfo::exists(path))
        platform::writeFileAtomically(path, tagFileTemplate());
    core.iniTemp.setFileName(path);
}

void LinkHooks::CloseSerialLink(CoreContext &core)
{
    core.mbRTU.CloseLink();
}

} // namespace rigwell::link_ethernet
