/*
 * Works out the file name a settings save writes and asks through the prompter before an existing
 * file is replaced.
 */
#include "core/files/save_target.h"

#include "core/platform/prompter.h"

#include <QFileInfo>

namespace rigwell::files {

QString settingsFileName(const QString &chosen)
{
    // "plant.INI" is kept as it is, "plant." becomes "plant.ini" and "plant.txt" becomes
    // "plant.txt.ini".
    if (chosen.endsWith(QLatin1String(".ini"), Qt::CaseInsensitive))
        return chosen;
    if (chosen.endsWith(u'.'))
        return chosen + QStringLiteral("ini");
    return chosen + QStringLiteral(".ini");
}

bool mayReplace(platform::Prompter &prompter, const QString &path, const QString &more)
{
    const QFileInfo info(path);
    // A dangling symlink does not count as existing, but it is still asked about.
    if (!info.exists() && !info.isSymLink())
        return true;
    QString text = QStringLiteral("%1 already exists.").arg(info.fileName());
    if (!more.isEmpty())
        text += u' ' + more;
    text += QStringLiteral(" Replace it?");
    return prompter.question(text, QString(), platform::MessageButtons::YesNoDefaultNo, platform::MessageIcon::Warning)
           == platform::MessageAnswer::Yes;
}

} // namespace rigwell::files
