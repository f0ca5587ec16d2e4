#pragma once

#include "core/platform/text_files.h"

#include <QString>

#include <algorithm>

namespace rigwell::link_ethernet {

// Names, versions, dates, aliases and addresses that a controller sends are kept at most this
// long; real ones are far shorter, so a longer text comes from a faulty or hostile peer.
inline constexpr qsizetype kMaxControllerText = 64;

// `text` cut to kMaxControllerText; `cut` is set when something was dropped, never cleared.
inline QString boundedControllerText(const QString &text, bool &cut)
{
    if (text.size() <= kMaxControllerText)
        return text;
    cut = true;
    return text.left(kMaxControllerText);
}

// A controller text as it is stored, shown and saved: bounded as above, and each run of control
// characters (line breaks, tabs, C1 controls of stray bytes, ...) made one blank, so a settings file can always hold it.
// What goes back to the controller unchanged (the MAC) is kept with boundedControllerText.
inline QString storedControllerText(const QString &text, bool &cut)
{
    QString stored;
    const QString bounded = boundedControllerText(text, cut);
    stored.reserve(bounded.size());
    bool inRun = false;
    for (QChar c : bounded) {
        const bool control = platform::isControlCharacter(c.unicode());
        if (control && !inRun)
            stored += u' ';
        else if (!control)
            stored += c;
        inRun = control;
    }
    return stored;
}

// Whether `text` holds a control character (C0, DEL or C1). A controller text that goes
// back into a command or datagram must hold none: it could end the request early or add one.
inline bool holdsControlCharacter(const QString &text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return platform::isControlCharacter(c.unicode()); });
}

} // namespace rigwell::link_ethernet
