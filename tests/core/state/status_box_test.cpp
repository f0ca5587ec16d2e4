/*
 * Checks that shownStatusText keeps printable text, including non-ASCII such as the degree sign,
 * unchanged, writes \r, \n and \t as backslash letters, and writes other control characters, 0x7F
 * and 0x80–0x9F included, as \x with two uppercase hex digits; empty stays empty.
 */
#include "core/state/status_box.h"

#include <gtest/gtest.h>

using rigwell::state::shownStatusText;

TEST(StatusBoxText, ControlCharactersAreShownEscapedAndTheRestAsItIs)
{
    const struct
    {
        QString raw;
        QString shown;
    } cases[] = {
        {QStringLiteral("10:01:02 Connected 3.4 \u00b0C"), QStringLiteral("10:01:02 Connected 3.4 \u00b0C")},
        {QStringLiteral("reply a\r\nb\tc"), QStringLiteral("reply a\\r\\nb\\tc")},
        {QString::fromLatin1("x\x01y\x1bz\x7f"), QStringLiteral("x\\x01y\\x1Bz\\x7F")},
        {QString(QChar(0)) + QChar(0x9F), QStringLiteral("\\x00\\x9F")},
        {QString(), QString()},
    };
    // The raw text goes into the failure message so that a failing case names itself.
    for (const auto &c : cases)
        EXPECT_EQ(shownStatusText(c.raw), c.shown) << c.raw.toStdString();
}
