#include "link_test_support.h"

namespace rigwell::link_ethernet::testing {

namespace {
QString yes(bool flag)
{
    return flag ? QStringLiteral("1") : QStringLiteral("0");
}
} // namespace

EventLog::EventLog(LinkEvents &e, app::ControllerEvents &shared)
{
    using app::ControllerEvents;
    const auto flag = [this, &e](auto signal, const char *name) {
        QObject::connect(&e, signal, [this, name](bool v) { add(QLatin1String(name) + u' ' + yes(v)); });
    };
    flag(&LinkEvents::connectEnabled, "connectEnabled");
    flag(&LinkEvents::disconnectEnabled, "disconnectEnabled");
    flag(&LinkEvents::aliasButtonVisible, "aliasButtonVisible");
    flag(&LinkEvents::restoreEnabled, "restoreEnabled");
    flag(&LinkEvents::settingsWriteEnabled, "settingsWriteEnabled");
    flag(&LinkEvents::comSettingLabelEnabled, "comSettingLabelEnabled");
    flag(&LinkEvents::comPortSettingButtonEnabled, "comPortSettingButtonEnabled");
    flag(&LinkEvents::configTextButtonVisible, "configTextButtonVisible");
    flag(&LinkEvents::windowMenusEnabled, "windowMenusEnabled");
    flag(&LinkEvents::slotFrameEnabled, "slotFrameEnabled");
    flag(&LinkEvents::hourglass, "hourglass");
    flag(&LinkEvents::watchdogButtonEnabled, "watchdogButtonEnabled");
    flag(&LinkEvents::cjcStatusShown, "cjcStatusShown");
    flag(&LinkEvents::settingMenuEnabled, "settingMenuEnabled");
    flag(&LinkEvents::ipFilterButtonVisible, "ipFilterButtonVisible");
    const auto text = [this, &e](auto signal, const char *name) {
        QObject::connect(&e, signal, [this, name](const QString &v) { add(QLatin1String(name) + u' ' + v); });
    };
    text(&LinkEvents::controllerFrameShown, "controllerFrameShown");
    text(&LinkEvents::modbusLibVersionShown, "modbusLibVersionShown");
    text(&LinkEvents::cjcValueShown, "cjcValueShown");
    text(&LinkEvents::aliasShown, "aliasShown");
    text(&LinkEvents::controllerKindShown, "controllerKindShown");
    QObject::connect(&e, &LinkEvents::comPortPageShown, [this] { add(QStringLiteral("comPortPageShown")); });
    QObject::connect(&e, &LinkEvents::ipFilterRowShown,
                     [this](int row, const QString &start, const QString &end, bool enabled) {
                         add(QStringLiteral("ipFilterRowShown %1 %2 %3 %4").arg(row).arg(start, end, yes(enabled)));
                     });
    QObject::connect(&e, &LinkEvents::scopeUnloadRequested, [this] { add(QStringLiteral("scopeUnloadRequested")); });
    QObject::connect(&e, &LinkEvents::stationSearchRequested, [this] { add(QStringLiteral("stationSearchRequested")); });
    QObject::connect(&e, &LinkEvents::systemPanelShown, [this](int id, bool editable, int stations) {
        add(QStringLiteral("systemPanelShown %1 %2 %3").arg(id).arg(yes(editable)).arg(stations));
    });
    QObject::connect(&e, &LinkEvents::comPortListShown, [this](const QStringList &items, const QList<int> &, int selected) {
        add(QStringLiteral("comPortListShown %1 %2").arg(items.join(u','), QString::number(selected)));
    });
    QObject::connect(&e, &LinkEvents::modeLabelsShown, [this](const QList<ModeLabel> &labels) {
        QStringList parts;
        for (const ModeLabel &l : labels)
            parts << QStringLiteral("%1:%2:%3").arg(l.port).arg(yes(l.visible), l.caption);
        add(QStringLiteral("modeLabelsShown ") + parts.join(u'|'));
    });

    QObject::connect(&shared, &ControllerEvents::monitorUiEnabled,
                     [this](bool v) { add(QStringLiteral("monitorUiEnabled ") + yes(v)); });
    QObject::connect(&shared, &ControllerEvents::freezeStateShown,
                     [this](bool v) { add(QStringLiteral("freezeStateShown ") + yes(v)); });
    QObject::connect(&shared, &ControllerEvents::controllerCaptionShown,
                     [this](const QString &v) { add(QStringLiteral("controllerCaptionShown ") + v); });
    QObject::connect(&shared, &ControllerEvents::communicationModeShown,
                     [this](const QString &key, const QString &, const QString &tip) {
                         add(QStringLiteral("communicationModeShown %1 tip=%2").arg(key, tip));
                     });
    QObject::connect(&shared, &ControllerEvents::slotButtonChanged,
                     [this](int slot, app::SlotPicture picture, const QString &tag) {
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
    consoleServer.listen(QHostAddress::LocalHost, 0);
    settingsServer.listen(QHostAddress::LocalHost, 0);
    aliasResponder.listen(QHostAddress::LocalHost, 0);
}

LinkPorts FakeEthernetController::ports(quint16 aliasLocal) const
{
    return LinkPorts{consoleServer.port(), settingsServer.port(), aliasLocal, aliasResponder.port()};
}

} // namespace rigwell::link_ethernet::testing
