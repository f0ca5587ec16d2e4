/*
 * Formats the module-match blocks and keeps the recovery progress lines. ioMatchLines and
 * configMatchLines each emit a heading, then one matchRow per slot shown. Each row holds two
 * module names right-aligned in 15 and 25 characters, with "-" for an empty name. RecoveryProgress
 * stores kLines texts by index, and shownLines lists the first kShownLines of them under "Recover
 * progress:".
 */
#include "core/files/match_texts.h"

#include <algorithm>

namespace rigwell::files {

namespace {
constexpr int kLeftWidth = 15;
constexpr int kRightWidth = 25;
// The heading's first title starts this far in, over the module columns. A language file cannot
// carry it: profile rules drop the blanks after "=".
constexpr int kHeadingIndent = 11;

QString orDash(const QString &model)
{
    return model.isEmpty() ? QStringLiteral("-") : model;
}

// The controller's slots, bounded by the per-slot tables.
int shownSlots(const state::ControllerState &state)
{
    // A negative TotalSlot yields no rows, and a larger one is bounded so the PerSlot arrays are
    // never read past their end.
    return std::clamp<int>(state.TotalSlot, 0, state::kSlotCount);
}
} // namespace

QString rightAligned(const QString &text, int width)
{
    // A text that is too long keeps its rightmost characters: "ABCDEFG" at width 5 gives "CDEFG".
    if (text.size() >= width)
        return text.right(width);
    return QString(width - text.size(), QLatin1Char(' ')) + text;
}

QString matchRow(int slot, const QString &left, const QString &right)
{
    // Example: slot 2 with "" and "3526" gives " Slot(2)=", then 14 spaces and "-", then 21 spaces
    // and "3526".
    return QStringLiteral(" Slot(%1)=").arg(slot) + rightAligned(orDash(left), kLeftWidth)
        + rightAligned(orDash(right), kRightWidth);
}

QStringList ioMatchLines(const state::ControllerState &state)
{
    QStringList lines{QString(), QStringLiteral("           Module in Config     Module in Controller")};
    for (int n = 0; n < shownSlots(state); ++n)
        lines << matchRow(n, state.ModuleName[n], state.RealModuleName[n]);
    return lines;
}

QStringList configMatchLines(const state::ControllerState &state,
                             const state::PerSlot<QString> &configModuleName, const QString &message,
                             const QString &heading)
{
    int ownBlanks = 0;
    // The heading's own leading blanks are dropped so that it always starts at kHeadingIndent.
    while (ownBlanks < heading.size() && heading.at(ownBlanks) == QLatin1Char(' '))
        ++ownBlanks;
    QStringList lines{message, QString(kHeadingIndent, QLatin1Char(' ')) + heading.mid(ownBlanks)};
    for (int n = 0; n < shownSlots(state); ++n)
        lines << matchRow(n, configModuleName[n], state.ModuleName[n]);
    return lines;
}

bool RecoveryProgress::PrintInfo(int line, const QString &text)
{
    // An index outside 0 to kLines - 1 stores nothing and returns false.
    if (line < 0 || line >= kLines)
        return false;
    m_lines[line] = text;
    return true;
}

void RecoveryProgress::clearShown()
{
    // Only the shown lines are cleared; lines from kShownLines on keep their text.
    std::fill(m_lines.begin(), m_lines.begin() + kShownLines, QString());
}

QString RecoveryProgress::line(int line) const
{
    // An out-of-range index reads as an empty text instead of failing.
    return line >= 0 && line < kLines ? m_lines[line] : QString();
}

QStringList RecoveryProgress::shownLines() const
{
    QStringList lines{QStringLiteral("Recover progress:")};
    for (int i = 0; i < kShownLines; ++i)
        lines << m_lines[i];
    return lines;
}

} // namespace rigwell::files
