#include "core/app/app_texts.h"

#include "core/app_version.h"

namespace rigwell::app {

namespace {
QString dateText() { return QStringLiteral(" ") + QLatin1String(kVersionDate); }
// The comment of the program's version information; this build has none.
QString versionComment() { return {}; }
} // namespace

QString mainWindowCaption()
{
    return kProductName + QStringLiteral("    Ver ") + versionDotted() + QStringLiteral(" ")
           + dateText();
}

QString aboutVersionText()
{
    return QStringLiteral("Version:  ") + versionDotted() + QStringLiteral("   ") + versionComment();
}

QString aboutDateText() { return dateText(); }

} // namespace rigwell::app
