#pragma once

#include <QString>

namespace rigwell::app {

inline const QString kProductName = QStringLiteral("RigwellConsole");

// The main window's caption: "RigwellConsole    Ver 2.0.0  2026/08/28".
QString mainWindowCaption();
// The About window's version label: "Version:  2.0.0   " and the (empty) version comment.
QString aboutVersionText();
// The About window's date label: " 2026/08/28".
QString aboutDateText();

} // namespace rigwell::app
