#pragma once

#include "core/state/controller_state.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace rigwell::files {

// The texts of the three small windows about modules and recovery, made here so the windows only
// draw them. The two match tables keep their columns aligned in a fixed-pitch font.

// `text` padded on the left with blanks to `width` characters; a longer text keeps only its last
// `width` characters.
QString rightAligned(const QString &text, int width);

// One match table row: " Slot(n)=", the left model in 15 characters and the right model in 25,
// right-aligned, "-" standing for an empty model.
QString matchRow(int slot, const QString &left, const QString &right);

// frmMoreInfo_IO_Match_3500E: an empty line, the heading and one row per slot of the controller,
// the configured module beside the one the controller detects.
QStringList ioMatchLines(const state::ControllerState &state);

// frmMoreInfo_Config_Match_3500E: the message, the heading (both language texts; the heading set
// eleven blanks in, over its columns) and one row per slot of the controller, the settings file's
// module beside the controller's.
QStringList configMatchLines(const state::ControllerState &state,
                             const state::PerSlot<QString> &configModuleName, const QString &message,
                             const QString &heading);

// The progress lines of frmMoreInfo_Recovery: lines 0 to 20 are kept, 0 to 19 are shown under
// "Recover progress:".
class RecoveryProgress
{
public:
    static constexpr int kLines = 21;
    static constexpr int kShownLines = 20;

    // Stores `text` as line `line`; false (nothing stored) for a line outside 0 to 20.
    bool PrintInfo(int line, const QString &text);
    // The window's load: lines 0 to 19 become empty, line 20 keeps its text.
    void clearShown();
    QString line(int line) const;
    // What the window shows, top to bottom.
    QStringList shownLines() const;

private:
    std::array<QString, kLines> m_lines{};
};

} // namespace rigwell::files
