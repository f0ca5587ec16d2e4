/*
 * Puts the translated texts on the main window from one fixed table. Each row names a section and
 * key for the text lookup and says where the text goes: a control found by its design name under
 * the main window or under the IP filter dialog, a toolbar button by position, a tab of a tab
 * strip, the six column headers of a list view, or the communication mode box. ApplyLanguage walks
 * the rows in order and sets each looked-up text, skipping any target it cannot reach.
 * languageControlsNotFound walks the same rows and lists the design names that no control answers
 * to. It never checks the toolbar and mode-box rows, because those are not found by name.
 */
#include "gui/app/main_window_texts.h"

#include "core/app/controller_events.h"

#include "gui/widgets/control_text.h"
#include "gui/app/main_toolbar.h"

#include <QAction>
#include <QLineEdit>
#include <QWidget>

namespace rigwell::gui {

namespace {

// The kind of place a row's text goes to. It decides both how the row's control is reached and
// which setter writes the text.
enum class Target { Control, ToolbarButton, Tab, Headers, ModeBox, IpFilter };

// One text of the table. A key may appear in several rows (Enable, InputOutputRange, OffsetDec),
// which puts one text on several controls.
struct Row
{
    Target target;
    const char *section;
    const char *key;     // for Headers: unused (the six keys below)
    const char *control; // design name; for Tab the tab strip, for Headers the list view
    // The toolbar rows use only the odd positions 1 to 17, so no row gives a caption to an even
    // position.
    int index = 0;       // toolbar position (1-based) or tab (0-based)
};

// Header keys in column order. The key at position i becomes the header of column i in each
// Headers row's view, so column 0 gets Address and column 5 gets Comment.
constexpr const char *kHeaderKeys[] = {"Address", "Module", "Slot", "Channel", "Value", "Comment"};

// The whole of the operation, in its order.
constexpr Row kRows[] = {
    {Target::Control, "Main", "File", "mnuFile"},
    {Target::Control, "Main", "LoadSettings", "mnuFileLoad"},
    {Target::Control, "Main", "SaveSettings", "mnuFileSave"},
    {Target::Control, "Main", "SaveSettingsAs", "mnuFileSaveAs"},
    {Target::Control, "Main", "UpdateFirmware", "mnuUpdateFirmware"},
    {Target::Control, "Main", "Exit", "mnuFileExit"},
    {Target::Control, "Main", "Finderly", "mnuClientTools_UDPSearch"},
    {Target::Control, "Main", "Settings", "mnuSetting"},
    {Target::Control, "Main", "Monitor", "mnuMonitor"},
    {Target::Control, "Main", "Enable", "mnuTimerEnable"},
    {Target::Control, "Main", "TimerInterval", "mnuTimerInterval"},
    {Target::Control, "Main", "Log", "mnuDatalog"},
    {Target::Control, "Main", "LogFile", "mnuDatalogFile"},
    {Target::Control, "Main", "Enable", "mnuDatalogStart"},
    {Target::Control, "Main", "OpenFile", "mnuDatalogOpen"},
    {Target::Control, "Main", "Scale", "mnuScale"},
    {Target::Control, "Main", "Value", "mnuScaleValue"},
    {Target::Control, "Main", "Dec", "mnuScaleDecimal"},
    {Target::Control, "Main", "Hex", "mnuScaleHexadecimal"},
    {Target::Control, "Main", "Trend", "mnuScope"},
    {Target::Control, "Main", "ClientTools", "mnuClientTools"},
    {Target::Control, "Main", "Windows", "mnuWindows"},
    {Target::Control, "Main", "Help", "mnuHelp"},
    {Target::Control, "Main", "About", "mnuHelpAbout"},
    {Target::Control, "Main", "Status", "fmeStatus"},
    {Target::ToolbarButton, "Main", "Load", nullptr, 1},
    {Target::ToolbarButton, "Main", "Save", nullptr, 3},
    {Target::ToolbarButton, "Main", "Recover", nullptr, 5},
    {Target::ToolbarButton, "Main", "Monitor", nullptr, 7},
    {Target::ToolbarButton, "Main", "Log", nullptr, 9},
    {Target::ToolbarButton, "Main", "Scale", nullptr, 11},
    {Target::ToolbarButton, "Main", "Trend", nullptr, 13},
    {Target::ToolbarButton, "Main", "Help", nullptr, 15},
    {Target::ToolbarButton, "Main", "Exit", nullptr, 17},

    {Target::Tab, "SystemSettings", "DIMapping", "sstExport", 0},
    {Target::Tab, "SystemSettings", "DOMapping", "sstExport", 1},
    {Target::Tab, "SystemSettings", "AIMapping", "sstExport", 2},
    {Target::Tab, "SystemSettings", "AOMapping", "sstExport", 3},
    {Target::Tab, "SystemSettings", "Summary", "sstExport", 4},
    {Target::Headers, "SystemSettings", nullptr, "lvwDIMapping"},
    {Target::Headers, "SystemSettings", nullptr, "lvwDOMapping"},
    {Target::Headers, "SystemSettings", nullptr, "lvwAIMapping"},
    {Target::Headers, "SystemSettings", nullptr, "lvwAOMapping"},

    {Target::ModeBox, "Controller", nullptr, "txtCommunicationMode"},
    {Target::Control, "Controller", "Connect", "cmdConnect"},
    {Target::Control, "Controller", "Disconnect", "cmdDisconnect"},
    {Target::Control, "Controller", "Refresh", "cmdRefresh_3500E"},
    {Target::Control, "Controller", "MoreInfo", "cmdMoreInfo_IO_Match_3500E"},

    {Target::Control, "Message", "ConfigurationNotMatch", "lbRefresh_3500E"},

    {Target::Control, "ModuleSettings", "RangeCode", "fmeRangeCode"},
    {Target::Control, "ModuleSettings", "SetFilter", "cmdFilterSetting"},
    {Target::Control, "ModuleSettings", "DIPage", "cmd34KDIOPage"},
    {Target::Control, "ModuleSettings", "DOPage", "cmdDOPage"},
    {Target::Control, "ModuleSettings", "SetAll", "cmdSetRangeCode_All"},
    {Target::Control, "ModuleSettings", "InputOutputRange", "lbInput_Output_Range1"},
    {Target::Control, "ModuleSettings", "InputOutputRange", "lbInput_Output_Range2"},
    {Target::Control, "ModuleSettings", "InputOutputRange", "lbInput_Output_Range3"},
    {Target::Control, "ModuleSettings", "OffsetDec", "lbOffset1"},
    {Target::Control, "ModuleSettings", "OffsetDec", "lbOffset2"},
    {Target::Control, "ModuleSettings", "OffsetDec", "lbOffset3"},

    {Target::Control, "ModbusRTUSettings", "ModbusRTUSettings", "fmeModbusRTUSetting"},
    {Target::Control, "ModbusRTUSettings", "Set", "cmdSetUplinkSetting"},
    {Target::Control, "ModbusRTUSettings", "UplinkPort", "labUplinkport"},
    {Target::Control, "ModbusRTUSettings", "Baudrate", "labBaudrate"},
    {Target::Control, "ModbusRTUSettings", "DataBit", "labDatabit"},
    {Target::Control, "ModbusRTUSettings", "Parity", "labParity"},
    {Target::Control, "ModbusRTUSettings", "StopBit", "labStopbit"},

    {Target::Control, "3KDI", "NoSetting", "lab3KDIOdescription"},

    {Target::Control, "DIOSettings", "DIOSettings", "fmeDIO_Setting"},
    {Target::Control, "DIOSettings", "AIPage", "cmdAIPage"},
    {Target::Control, "DIOSettings", "SetDICounter", "cmdSet_34K_DI_Counter"},
    {Target::Control, "DIOSettings", "SetDICounterDescription", "txt34K_DI_Counter_Description"},

    {Target::IpFilter, "IPFilter", "Description", "txtDescription"},
    {Target::IpFilter, "IPFilter", "WhileList", "labWhiteList"},
    {Target::IpFilter, "IPFilter", "Warning", "labWarning"},
    {Target::IpFilter, "IPFilter", "Set", "cmdSetIPFilter"},
};

// A menu item by its action first (a submenu's QMenu shares its name), else any control.
QObject *findControl(QWidget *root, const char *name)
{
    // Both lookups search every descendant of root, not only its direct children.
    const QString n = QLatin1String(name);
    if (auto *action = root->findChild<QAction *>(n))
        return action;
    // Returns null when neither an action nor a widget has the name. ApplyLanguage then sets
    // nothing, and languageControlsNotFound counts the row as missing.
    return root->findChild<QWidget *>(n);
}

} // namespace

// Checks each row against the same root that ApplyLanguage would use. A name is reported once per
// row, so a missing sstExport appears five times, once for each of its tab rows.
QStringList languageControlsNotFound(const LanguageTargets &targets)
{
    QStringList missing;
    // The dialog is fetched once, before the loop. Calling the callback can build the dialog, so
    // running the check can create it.
    QWidget *ipFilter = targets.ipFilter ? targets.ipFilter() : nullptr;
    for (const Row &row : kRows) {
        QWidget *root = nullptr;
        switch (row.target) {
        case Target::Control:
        case Target::Tab:
        case Target::Headers: root = targets.mainWindow; break;
        case Target::IpFilter: root = ipFilter; break;
        // The toolbar buttons are reached by position and the mode box by pointer, so there is no
        // design name to look up.
        case Target::ToolbarButton:
        case Target::ModeBox: continue;
        }
        // A null root reports the row as missing. Without the IP filter dialog, all four IpFilter
        // rows are listed.
        if (!root || !findControl(root, row.control))
            missing.append(QLatin1String(row.control));
    }
    return missing;
}

// Each row looks up its own text, so a key shared by several rows is looked up once per row. A row
// whose target cannot be reached is skipped without any report.
void ApplyLanguage(const TextLookup &lng, const LanguageTargets &targets)
{
    // The IP filter dialog is fetched at the first IpFilter row and kept for the later rows. If
    // the callback returns null, it is called again at each later IpFilter row.
    QWidget *ipFilter = nullptr;
    for (const Row &row : kRows) {
        const QString section = QLatin1String(row.section);
        switch (row.target) {
        case Target::Control:
            if (QObject *control = findControl(targets.mainWindow, row.control))
                setControlText(control, lng(section, QLatin1String(row.key)));
            break;
        case Target::ToolbarButton:
            // Toolbar captions pass through withPlainLineBreaks before setCaption; the other rows'
            // texts are set as looked up.
            if (targets.toolbar)
                targets.toolbar->setCaption(row.index, withPlainLineBreaks(lng(section, QLatin1String(row.key))));
            break;
        case Target::Tab:
            // Here no null check comes first: the strip that was found, possibly null, is passed
            // straight to setTabCaption.
            setTabCaption(findControl(targets.mainWindow, row.control), row.index,
                          lng(section, QLatin1String(row.key)));
            break;
        case Target::Headers:
            if (QObject *view = findControl(targets.mainWindow, row.control)) {
                // Each view gets all six headers from the row's section. For example, column 0 of
                // lvwDIMapping gets the SystemSettings/Address text.
                for (int column = 0; column < int(std::size(kHeaderKeys)); ++column)
                    setColumnHeader(view, column, lng(section, QLatin1String(kHeaderKeys[column])));
            }
            break;
        case Target::ModeBox:
            if (targets.modeBox) {
                // The key comes from modeBoxTextKey for the stored mode key. When that key is
                // empty, the box keeps its current text.
                const QString key = app::modeBoxTextKey(targets.modeKey);
                if (!key.isEmpty())
                    setControlText(targets.modeBox, lng(section, key));
            }
            break;
        case Target::IpFilter:
            if (!ipFilter && targets.ipFilter)
                ipFilter = targets.ipFilter();
            if (ipFilter) {
                if (QObject *control = findControl(ipFilter, row.control))
                    setControlText(control, lng(section, QLatin1String(row.key)));
            }
            break;
        }
    }
}

} // namespace rigwell::gui
