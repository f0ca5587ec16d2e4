/*
 * Builds the whole menu bar in the constructor; the order of the calls is the on-screen order.
 * Every item is registered in m_items by its design name, and each submenu is also registered in
 * m_menus. Ordinary items emit triggered(name) when chosen. Items whose check mark the program
 * owns undo Qt's own toggle before emitting. Language items emit languageChosen(index) instead.
 * Inserting a name a second time replaces the earlier entry in the lookup tables.
 */
#include "gui/app/main_menus.h"

#include "core/app/controller_kind.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace rigwell::gui {

MainMenus::MainMenus(QMenuBar *bar, QObject *parent) : QObject(parent)
{
    QMenu *file = addMenu(bar, QStringLiteral("mnuFile"), QStringLiteral("File"));
    addItem(file, QStringLiteral("mnuFileLoad"), QStringLiteral("Load Settings"));
    addItem(file, QStringLiteral("mnuFileSave"), QStringLiteral("Save Settings"));
    // Reached from the toolbar only.
    addItem(file, QStringLiteral("mnuFileSaveAs"), QStringLiteral("Save Settings as ..."))
        ->setVisible(false);
    addSeparator(file, QStringLiteral("mnuLine2"));
    addItem(file, QStringLiteral("mnuUpdateFirmware"), QStringLiteral("Update Firmware"));
    addSeparator(file, QStringLiteral("mnuLine3"));
    // One empty Language item is created at once, so index 0 exists before any captions arrive.
    m_language = addSubMenu(file, QStringLiteral("mnuLanguage"), QStringLiteral("Language"));
    addLanguageItem();
    addSeparator(file, QStringLiteral("mnuLine"));
    addItem(file, QStringLiteral("mnuFileExit"), QStringLiteral("Exit"));

    // This action sits directly on the bar, not in a menu, so it is registered and connected here
    // by hand, emitting the same name as its object name.
    QAction *search = bar->addAction(QStringLiteral("UDP Search"));
    search->setObjectName(QStringLiteral("mnuClientTools_UDPSearch"));
    m_items.insert(search->objectName(), search);
    connect(search, &QAction::triggered, this, [this] { emit triggered(QStringLiteral("mnuClientTools_UDPSearch")); });

    QMenu *setting = addMenu(bar, QStringLiteral("mnuSetting"), QStringLiteral("Settings"));
    // The menu action is kept because it is the bar's handle for the whole Settings menu.
    m_mnuSetting = setting->menuAction();
    QMenu *monitor = addSubMenu(setting, QStringLiteral("mnuMonitor"), QStringLiteral("Monitor"));
    m_mnuTimerEnable =
        addCheckedByProgram(monitor, QStringLiteral("mnuTimerEnable"), QStringLiteral("Enable"));
    // Monitor > Enable and Log > Enable start disabled; their checked state belongs to the
    // program.
    m_mnuTimerEnable->setEnabled(false);
    addItem(monitor, QStringLiteral("mnuTimerInterval"), QStringLiteral("Timer Interval"));
    QMenu *log = addSubMenu(setting, QStringLiteral("mnuDatalog"), QStringLiteral("Log"));
    addItem(log, QStringLiteral("mnuDatalogFile"), QStringLiteral("Log File"));
    m_mnuDatalogStart =
        addCheckedByProgram(log, QStringLiteral("mnuDatalogStart"), QStringLiteral("Enable"));
    m_mnuDatalogStart->setEnabled(false);
    addItem(log, QStringLiteral("mnuDatalogOpen"), QStringLiteral("Open"));
    QMenu *scale = addSubMenu(setting, QStringLiteral("mnuScale"), QStringLiteral("Scale"));
    m_mnuScaleValue =
        addCheckedByProgram(scale, QStringLiteral("mnuScaleValue"), QStringLiteral("Value"));
    // Value starts checked and Dec and Hex unchecked, matching the toolbar's starting Scale
    // picture.
    m_mnuScaleValue->setChecked(true);
    m_mnuScaleDecimal =
        addCheckedByProgram(scale, QStringLiteral("mnuScaleDecimal"), QStringLiteral("Dec"));
    m_mnuScaleHexadecimal =
        addCheckedByProgram(scale, QStringLiteral("mnuScaleHexadecimal"), QStringLiteral("Hex"));
    m_mnuScope = addItem(setting, QStringLiteral("mnuScope"), QStringLiteral("Trend"));
    m_mnuScope->setEnabled(false);
    addItem(setting, QStringLiteral("mnuClearTagDescription"),
            QStringLiteral("Clear Tag and Description"));

    QMenu *tools = addMenu(bar, QStringLiteral("mnuClientTools"), QStringLiteral("Client Tools"));
    addItem(tools, QStringLiteral("mnuClientTools_ModbusTCP"), QStringLiteral("Modbus/TCP Client"));
    addItem(tools, QStringLiteral("mnuClientTools_ModbusRTU"), QStringLiteral("Modbus/RTU Client"));

    QMenu *windows = addMenu(bar, QStringLiteral("mnuWindows"), QStringLiteral("Window"));
    // Each controller kind's row supplies the item's design name and caption. This loop fixes
    // windowItems' order: Gateway, then Ethernet slot, then serial slot.
    for (app::ControllerKind kind : {app::ControllerKind::Gateway, app::ControllerKind::EthernetSlot,
                                     app::ControllerKind::SerialSlot}) {
        const app::KindRow &row = app::kindRow(kind);
        m_windowItems.append(addItem(windows, QLatin1String(row.windowMenuItem),
                                     QLatin1String(row.windowMenuCaption)));
    }

    QMenu *help = addMenu(bar, QStringLiteral("mnuHelp"), QStringLiteral("Help"));
    addItem(help, QStringLiteral("mnuHelpAbout"), QStringLiteral("About"));
    // Output test items: built hidden, nothing in the program shows them.
    addItem(help, QStringLiteral("mnuTest"), QStringLiteral("TestOutput"))->setVisible(false);
    addItem(help, QStringLiteral("mnuTestAll"), QStringLiteral("TestTimer"))->setVisible(false);
    addItem(help, QStringLiteral("mnuTestStop"), QStringLiteral("TestStop"))->setVisible(false);
}

// QHash::value gives null for an unknown name. For a submenu's name it gives the menu action,
// because registerMenu stores that action under the same name.
QAction *MainMenus::item(const QString &name) const { return m_items.value(name); }

QMenu *MainMenus::menu(const QString &name) const { return m_menus.value(name); }

QMenu *MainMenus::addMenu(QMenuBar *bar, const QString &name, const QString &caption)
{
    return registerMenu(bar->addMenu(caption), name);
}

QMenu *MainMenus::addSubMenu(QMenu *parent, const QString &name, const QString &caption)
{
    return registerMenu(parent->addMenu(caption), name);
}

QMenu *MainMenus::registerMenu(QMenu *menu, const QString &name)
{
    // The menu and its item in the parent carry the same design name.
    menu->setObjectName(name);
    // Giving both objects the name lets a search by object name find either one.
    menu->menuAction()->setObjectName(name);
    m_menus.insert(name, menu);
    m_items.insert(name, menu->menuAction());
    return menu;
}

QAction *MainMenus::addItem(QMenu *menu, const QString &name, const QString &caption)
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(name);
    m_items.insert(name, action);
    connect(action, &QAction::triggered, this, [this, name] { emit triggered(name); });
    return action;
}

// Qt flips a checkable action before emitting triggered. For example, an unchecked item that is
// clicked is checked by Qt, unchecked again here, and checked only if the handler calls
// setChecked.
QAction *MainMenus::addCheckedByProgram(QMenu *menu, const QString &name, const QString &caption)
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(name);
    action->setCheckable(true);
    m_items.insert(name, action);
    // The raw action pointer is safe to capture because the menu owns the action and the
    // connection dies with it.
    connect(action, &QAction::triggered, this, [this, action, name] {
        // Qt has toggled the mark already; put it back and let the handler set it. Not silently:
        // whoever follows `toggled` must end on the real mark.
        action->setChecked(!action->isChecked());
        emit triggered(name);
    });
    return action;
}

void MainMenus::addSeparator(QMenu *menu, const QString &name)
{
    // Separators are registered so they can be found by name, but they are not connected.
    QAction *separator = menu->addSeparator();
    separator->setObjectName(name);
    m_items.insert(name, separator);
}

QAction *MainMenus::addLanguageItem()
{
    // The index is the count before appending, so items are numbered 0, 1, 2 in creation order.
    // The same number is stored as the "Index" property. All items share the object name LngFile
    // and are not put in m_items.
    const int index = int(m_lngFile.size());
    QAction *action = m_language->addAction(QString());
    action->setObjectName(QStringLiteral("LngFile"));
    action->setProperty("Index", index);
    connect(action, &QAction::triggered, this, [this, index] { emit languageChosen(index); });
    m_lngFile.append(action);
    return action;
}

void MainMenus::setLanguageItems(const QStringList &captions)
{
    // The list only grows. With three captions and one existing item, items 1 and 2 are added and
    // all three are retitled. With fewer captions than items, the extra items keep their text.
    for (int i = 0; i < captions.size(); ++i) {
        if (i >= m_lngFile.size())
            addLanguageItem();
        m_lngFile[i]->setText(captions[i]);
    }
}

} // namespace rigwell::gui
