#pragma once

#include <QString>
#include <QWidget>

namespace rigwell::gui {

// A control created under `parent` with its design name as object name, by which the window
// and the language texts find it.
template <typename W>
W *named(QWidget *parent, const QString &name)
{
    auto *w = new W(parent);
    w->setObjectName(name);
    return w;
}

} // namespace rigwell::gui
