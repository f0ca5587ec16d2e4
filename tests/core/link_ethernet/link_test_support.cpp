/*
 * Records the signals of the link and of the shared controller events as text lines, in the order
 * they are emitted, so tests can compare behaviour as strings. The EventLog constructor connects
 * each signal to a lambda that writes its name and arguments and appends the line through add.
 * named() then filters those lines by name. FakeEthernetController starts its three fake servers
 * on loopback at OS-chosen ports, and ports() hands those ports to a link. fillEveryReplyForm
 * configures the fake controller and console state before a link talks to them.
 */
#include "link_test_support.h"

namespace rigwell::link_ethernet::testing {

namespace {
// Flags are written as "1" or "0", so a bool signal logs as, for example, "hourglass 1".
QString yes(bool flag)
{
    return flag ? QStringLiteral("1") : QStringLiteral("0");
}
} // namespace

EventLog::EventLog(LinkEvents &e, app::ControllerEvents &shared)
{
    using app::ControllerEvents;
    // Connects a signal with one bool argument. `name` points to a string literal, which has
    // static storage, so capturing the pointer is enough.
    const auto flag = [this](auto *sender, auto signal, const char *name) {
        QObject::connect(sender, signal, [this, name](bool v) { add(QLatin1String(name) + u' ' + yes(v)); });
    };
    flag(&shared, &ControllerEvents::connectEnabled, "connectEnabled");
    flag(&shared, &ControllerEvents::disconnectEnabled, "disconnectEnabled");
    flag(&shared, &ControllerEvents::aliasButtonVisible, "aliasButtonVisible");
    flag(&shared, &ControllerEvents::restoreEnabled, "restoreEnabled");
    flag(&shared, &ControllerEvents::settingsWriteEnabled, "settingsWriteEnabled");
    flag(&e, &LinkEvents::comSettingLabelEnabled, "comSettingLabelEnabled");
    flag(&shared, &ControllerEvents::comPortSettingButtonEnabled, "comPortSettingButtonEnabled");
    flag(&shared, &ControllerEvents::configTextButtonVisible, "configTextButtonVisible");
    flag(&shared, &ControllerEvents::windowMenusEnabled, "windowMenusEnabled");
    flag(&e, &LinkEvents::slotFrameEnabled, "slotFrameEnabled");
    flag(&shared, &ControllerEvents::hourglass, "hourglass");
    flag(&shared, &ControllerEvents::watchdogButtonEnabled, "watchdogButtonEnabled");
    flag(&e, &LinkEvents::cjcStatusShown, "cjcStatusShown");
    flag(&shared, &ControllerEvents::settingMenuEnabled, "settingMenuEnabled");
    flag(&shared, &ControllerEvents::ipFilterButtonVisible, "ipFilterButtonVisible");
    // Same as `flag` for QString signals. The value is appended unquoted after a blank, so an
    // empty text logs as the name followed by a trailing blank.
    const auto text = [this](auto *sender, auto signal, const char *name) {
        QObject::connect(sender, signal, [this, name](const QString &v) { add(QLatin1String(name) + u' ' + v); });
    };
    text(&e, &LinkEvents::controllerFrameShown, "controllerFrameShown");
    text(&shared, &ControllerEvents::modbusLibVersionShown, "modbusLibVersionShown");
    text(&e, &LinkEvents::cjcValueShown, "cjcValueShown");
    text(&shared, &ControllerEvents::aliasShown, "aliasShown");
    text(&e, &LinkEvents::controllerKindShown, "controllerKindShown");
    // Signals without arguments log as their bare name.
    QObject::connect(&e, &LinkEvents::comPortPageShown, [this] { add(QStringLiteral("comPortPageShown")); });
    QObject::connect(&shared, &ControllerEvents::ipFilterRowShown,
                     [this](int row, const state::Known<state::ControllerState::IpFilterRow> &shown) {
                         const auto &r = shown.value();
                         // A known row logs its row, start, end, and "1" only when enable equals 1
                         // (any other value gives "0"). Row 2 with start A, end B and enable 1
                         // gives "ipFilterRowShown 2 A B 1".
                         add(r ? QStringLiteral("ipFilterRowShown %1 %2 %3 %4").arg(row).arg(r->start, r->end, yes(r->enable == 1))
                               : QStringLiteral("ipFilterRowShown %1 unknown").arg(row));
                     });
    QObject::connect(&shared, &ControllerEvents::scopeUnloadRequested, [this] { add(QStringLiteral("scopeUnloadRequested")); });
    QObject::connect(&e, &LinkEvents::stationSearchRequested, [this] { add(QStringLiteral("stationSearchRequested")); });
    QObject::connect(&shared, &ControllerEvents::systemPanelShown,
                     [this](const state::Known<state::Integer> &id, bool editable, const state::Known<state::Integer> &stations) {
                         // An unknown value is logged as "?".
                         const auto text = [](const state::Known<state::Integer> &v) {
                             return v.known() ? QString::number(*v.value()) : QStringLiteral("?");
                         };
                         add(QStringLiteral("systemPanelShown %1 %2 %3").arg(text(id), yes(editable), text(stations)));
                     });
    // The QList<int> argument is not logged. Items {"COM1","COM3"} with selected 1 give
    // "comPortListShown COM1,COM3 1".
    QObject::connect(&shared, &ControllerEvents::comPortListShown, [this](const QStringList &items, const QList<int> &, int selected) {
        add(QStringLiteral("comPortListShown %1 %2").arg(items.join(u','), QString::number(selected)));
    });
    // Each label becomes port:visible:caption, and labels are joined by '|'. Port 1, visible,
    // caption "A" gives "1:1:A". An empty list leaves "modeLabelsShown " with a trailing blank.
    QObject::connect(&shared, &ControllerEvents::modeLabelsShown, [this](const QList<app::ModeLabel> &labels) {
        QStringList parts;
        for (const app::ModeLabel &l : labels)
            parts << QStringLiteral("%1:%2:%3").arg(l.port).arg(yes(l.visible), l.caption);
        add(QStringLiteral("modeLabelsShown ") + parts.join(u'|'));
    });

    QObject::connect(&shared, &ControllerEvents::monitorUiEnabled,
                     [this](bool v) { add(QStringLiteral("monitorUiEnabled ") + yes(v)); });
    QObject::connect(&shared, &ControllerEvents::freezeStateShown,
                     [this](bool v) { add(QStringLiteral("freezeStateShown ") + yes(v)); });
    QObject::connect(&shared, &ControllerEvents::controllerCaptionShown,
                     [this](const QString &v) { add(QStringLiteral("controllerCaptionShown ") + v); });
    // The middle text is dropped, and the tip is marked with "tip=" so an empty tip still shows.
    QObject::connect(&shared, &ControllerEvents::communicationModeShown,
                     [this](const QString &key, const QString &, const QString &tip) {
                         add(QStringLiteral("communicationModeShown %1 tip=%2").arg(key, tip));
                     });
    QObject::connect(&shared, &ControllerEvents::slotButtonChanged,
                     [this](int slot, app::SlotPicture picture, const QString &tag) {
                         // The picture is logged as the file name app::slotPictureFile returns for
                         // it, not as its enum value.
                         add(QStringLiteral("slotButtonChanged %1 %2 %3").arg(slot).arg(app::slotPictureFile(picture), tag));
                     });
    QObject::connect(&shared, &ControllerEvents::slotButtonsShown,
                     [this](int n) { add(QStringLiteral("slotButtonsShown %1").arg(n)); });
    QObject::connect(&shared, &ControllerEvents::slotChosen,
                     [this](int slot) { add(QStringLiteral("slotChosen %1").arg(slot)); });
    QObject::connect(&shared, &ControllerEvents::aiOffsetShown, [this](int ch, int v) {
        add(QStringLiteral("aiOffsetShown %1 %2").arg(ch).arg(v));
    });
}

// A line matches when it equals `name` or starts with `name` and a blank. So "hourglass" finds
// "hourglass 1" but not a line of another name that merely begins with "hourglass". Matches keep
// their emission order.
QStringList EventLog::named(const QString &name) const
{
    QStringList found;
    for (const QString &line : m_lines) {
        if (line == name || line.startsWith(name + u' '))
            found << line;
    }
    return found;
}

FakeEthernetController::FakeEthernetController()
{
    // Port 0 lets the OS pick a free port, which ports() later reads back from each server.
    consoleServer.listen(QHostAddress::LocalHost, 0);
    settingsServer.listen(QHostAddress::LocalHost, 0);
    aliasResponder.listen(QHostAddress::LocalHost, 0);
}

void FakeEthernetController::fillEveryReplyForm()
{
    controller.setUnitId(13); // two digits, so that a pause can fall inside
    // Following the order of the header's description: slot 0 has counters, slot 1 the 16-channel
    // AI, slot 2 the DI/DO split, slot 3 the counter modes, and slot 4 the AI whose offset and
    // firmware are set below.
    std::vector<fake::FakeSlot> slotList(5);
    slotList[0].model = QStringLiteral("34040");
    slotList[0].diCounterEnable[2] = true;
    slotList[1].model = QStringLiteral("3517-SE");
    slotList[2].model = QStringLiteral("3550");
    slotList[2].dioMask = 0xFF;
    slotList[3].model = QStringLiteral("3580");
    slotList[3].channelMode = {1, 2, 0, 0, 0, 0, 0, 3};
    slotList[4].model = QStringLiteral("34017");
    controller.setSlots(slotList);
    console.consoleSlots[1].rangeCodes[3] = 0x1A;
    console.consoleSlots[4].aiOffsets[2] = -12;
    console.consoleSlots[4].firmware = QStringLiteral("!00v2.01!01");
    console.repliesInTurn = true;
}

// The console, settings and alias-responder ports come from the listening servers. aliasLocal is
// passed through unchanged, 0 by default. The order must match LinkPorts' member order, since the
// initializer is positional.
LinkPorts FakeEthernetController::ports(quint16 aliasLocal) const
{
    return LinkPorts{consoleServer.port(), settingsServer.port(), aliasLocal, aliasResponder.port()};
}

} // namespace rigwell::link_ethernet::testing
