/*
 * Chooses the settings page for a slot's module, and how that page's buttons start, from the model
 * text, the first channel's range code and the library versions. Models are tested by exact,
 * case-sensitive comparison or by the small wildcard matcher at the top. The matcher walks the
 * pattern one character at a time and, at a *, tries every remaining suffix of the text
 * recursively.
 */
#include "core/pages/page_choice.h"

#include <QStringView>

namespace rigwell::pages {

namespace {

bool matchesFrom(QStringView text, QStringView pattern)
{
    while (!pattern.isEmpty()) {
        const QChar p = pattern.front();
        if (p == u'*') {
            const QStringView rest = pattern.mid(1);
            // skip goes up to text.size(), so * can match nothing or the whole rest: "35*" matches
            // both "35" and "3517".
            for (qsizetype skip = 0; skip <= text.size(); ++skip) {
                if (matchesFrom(text.mid(skip), rest))
                    return true;
            }
            return false;
        }
        if (text.isEmpty() || (p != u'?' && p != text.front()))
            return false;
        text = text.mid(1);
        pattern = pattern.mid(1);
    }
    return text.isEmpty();
}

bool isOneOf(const QString &model, std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        if (model == QLatin1String(name))
            return true;
    }
    return false;
}

} // namespace

bool matchesPattern(const QString &text, const QString &pattern)
{
    return matchesFrom(text, pattern);
}

PageFamily choosePageFamily(const QString &model, int firstRangeCode)
{
    const bool digital = firstRangeCode == kDigitalModuleCode;
    const bool ownPage =
        isOneOf(model, {"3590", "3593", "3584", "34084", "3580", "3550", "34082"});
    if (!model.isEmpty() && !digital && !ownPage && !matchesPattern(model, QStringLiteral("39??")))
        return PageFamily::Analog;
    if (isOneOf(model, {"3580", "3584", "34084"}))
        return PageFamily::Counter;
    if (isOneOf(model, {"3590", "3593"}))
        return PageFamily::Encoder;
    if (model == QLatin1String("34082"))
        return PageFamily::Module34082;
    // A 3550 also reaches this point: with the digital code it gets Digital, and otherwise
    // NoModule.
    if (digital)
        return PageFamily::Digital;
    return PageFamily::NoModule;
}

bool counterPageSupported(const QString &model, const state::ControllerState &state)
{
    namespace v = state::version;
    if (model == QLatin1String("3580"))
        return state.ModbusLibVersionNum >= v::kModbusCounter3580AndOnlineRows;
    if (model == QLatin1String("3584"))
        return state.IOLibVersionNum >= v::kIoModule3584;
    if (model == QLatin1String("34084"))
        return state.IOLibVersionNum >= v::kIoWhitelistFilterWatchdogMs;
    return false;
}

bool isMixedModel(const QString &model)
{
    return isOneOf(model, {"34026P", "3526"});
}

bool hasAnalogDioPage(const QString &model)
{
    return model == QLatin1String("34005") || isMixedModel(model);
}

PageButtons pageButtonsFor(PageFamily family, const QString &model)
{
    switch (family) {
    case PageFamily::Analog:
        if (model == QLatin1String("34005"))
            return {true, true, false};
        // The DI page leads to the DIO page; its AI Page button must lead back.
        if (isMixedModel(model))
            return {false, true, true};
        return {false, false, false};
    case PageFamily::Counter:
    case PageFamily::Encoder:
    case PageFamily::Module34082:
    case PageFamily::Digital:
        return {false, false, std::nullopt};
    case PageFamily::NoModule:
        break;
    }
    return {};
}

} // namespace rigwell::pages
