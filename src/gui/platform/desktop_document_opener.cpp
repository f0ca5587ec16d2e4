/*
 * Opens an existing file in the desktop's viewer through a URL of its absolute path; a missing
 * path or a folder returns false.
 */
#include "gui/platform/desktop_document_opener.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace rigwell::platform {

bool DesktopDocumentOpener::openDocument(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

} // namespace rigwell::platform
