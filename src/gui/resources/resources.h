#pragma once

#include <QPixmap>
#include <QString>

namespace rigwell::gui {

// Makes the program's own pictures available (the GUI library is static, so its resources must
// be registered explicitly). Safe to call more than once.
void initResources();

// A picture of our own, by file name under images/ (e.g. "splash.png").
QPixmap ownPicture(const QString &fileName);

} // namespace rigwell::gui
