#pragma once

#include "core/files/settings_file_format.h"
#include "core/state/controller_state.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace rigwell::ini {
class IniFile;
}

namespace rigwell {
class CoreContext;
}

namespace rigwell::files {

// What loading a settings file shows that no shared event carries.
class SettingsFileEvents : public QObject
{
    Q_OBJECT
public:
    explicit SettingsFileEvents(QObject *parent = nullptr) : QObject(parent) {}

signals:
    // `txtIP`: the controller address of the loaded file.
    void ipAddressShown(const QString &text);
};

// A settings file's keys by the loader's rules, in a fresh state: the main part for a slot
// controller, the COM part for the gateway and from Modbus library 1.6.6 on. Keys every version
// wrote are taken as they are (an empty value empties the field); a key an earlier version did
// not write takes the value the Parts give an absent key. Nothing is stored or shown: the loader
// and the recovery both read files through it, so what one refuses the other refuses.
struct ParsedSettings
{
    state::ControllerState s;
    QString ipText;
    bool comPart = false;
    bool updateNeeded = false;   // a COM part below Modbus library 1.5.5
    QStringList refusals;        // the bad keys, one sentence each
    QStringList notes;           // lines for the status box of a file that loads
};
// `alwaysComPart`: the COM part is read whatever the file's Modbus library (the recovery writes it).
ParsedSettings parseSettings(const ini::IniFile &file, const QString &controllerType, bool alwaysComPart = false);

// Loads a settings file into the controller state and announces what the window shows. The file
// is read once, checked whole (settingsFileProblem's rules) and parsed from those bytes; it
// replaces the state whole, or changes nothing: a file with a bad key anywhere is refused whole,
// every bad key named. Nothing reads the file again after its load. The controls a link drives
// too (cmdWDT, cmdIPFilter and the whitelist rows, the alias and version boxes, the COM-port
// panel, caption, slot buttons) are announced on the shared controller events.
class SettingsFileReader
{
public:
    SettingsFileReader(CoreContext &ctx, SettingsFileEvents &events);

    // True when the file replaced the state; `accepted` then runs first, once the file is known
    // to load (a caller that closes the link or changes the mode does it there). A COM part
    // below Modbus library 1.5.5 changes nothing and ends with the update message and the
    // disconnect of the context's operations (cmdDisconnect_Click).
    bool load(const QString &path, const std::function<void()> &accepted = {});

    // The message shown for the last refused load (the whole-file check's reason, or the bad
    // keys), once; nothing when it loaded.
    std::optional<QString> takeRefusal(const QString &path);

    // The message of a COM part below Modbus library 1.5.5.
    static QString updateMessage();

private:
    void announce(const ParsedSettings &p, bool gateway);

    CoreContext &m_ctx;
    SettingsFileEvents &m_events;
    std::optional<QString> m_fileProblem;
    QStringList m_refusals;
};

} // namespace rigwell::files
