#include "core/state/controller_state.h"

namespace rigwell::state {

namespace {
int digitAt(const QString &text, int position1Based)
{
    const int i = position1Based - 1;
    if (i < 0 || i >= text.size())
        return 0;
    const QChar c = text.at(i);
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ? c.unicode() - '0' : 0;
}
} // namespace

int VersionNumber(const QString &text)
{
    return digitAt(text, 2) * 100 + digitAt(text, 4) * 10 + digitAt(text, 6);
}

QString versionText(int number)
{
    if (number < 0)
        number = 0;
    return QStringLiteral("v%1.%2.%3").arg(number / 100 % 10).arg(number / 10 % 10).arg(number % 10);
}

void ControllerState::clearSlotTables()
{
    ModuleName = {};
    RealModuleName = {};
    SlotPresent = {};
    SlotRec = {};
    DIStart = {};
    DOStart = {};
    AIStart = {};
    AOStart = {};
    DICount = {};
    DOCount = {};
    AICount = {};
    AOCount = {};
}

} // namespace rigwell::state
