#pragma once

#include "core/files/settings_file_format.h"
#include "core/state/controller_state.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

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

// Reads a settings file into the controller state and announces what the window shows. A load
// parses the file into a fresh state (the main part for a slot controller, the COM part for the
// gateway and from Modbus library 1.6.6 on) and replaces the state whole, or changes nothing:
// keys every save writes are taken as they are (an empty value empties the field), what the
// file does not hold stays empty, and a file with a bad key anywhere is refused whole, every bad
// key named. Nothing reads the file again after its load. The controls a link drives too
// (cmdWDT, cmdIPFilter and the whitelist rows, the alias and version boxes, the COM-port panel,
// caption, slot buttons) are announced on the shared controller events.
class SettingsFileReader
{
public:
    SettingsFileReader(CoreContext &ctx, SettingsFileEvents &events);

    // Both load the whole file as `load` does (the names the rest of the program calls them by).
    void LoadProjectFile(const QString &path);
    void LoadProjectCOMSettings(const QString &path);
    // True when the file replaced the state. A COM part below Modbus library 1.5.5 changes
    // nothing and ends with the update message and the disconnect of the context's operations
    // (cmdDisconnect_Click).
    bool load(const QString &path);

    // The message of a COM part below Modbus library 1.5.5.
    static QString updateMessage();

    // What the readers refused since the last call, one sentence each (also shown in the status
    // box, where the next line replaces it): the caller shows them together once the load ends.
    QStringList takeRefusals();

private:
    struct Parsed
    {
        state::ControllerState s;
        QString ipText;
        bool comPart = false;
        bool updateNeeded = false;
    };
    void refuse(const QString &text);

    void parseMainPart(Parsed &p);
    void loadSlot(Parsed &p, int slot);
    void parseComPart(Parsed &p);
    void announce(const Parsed &p, bool gateway);
    // Names a bad key of [Config].
    // [Config] `IP Address`: the address that names the loaded controller (none when empty or
    // refused, so no other controller's tag file is bound); the box shows the text.
    void takeFileAddress(Parsed &p, const QString &text);
    void reportConfigKey(const QString &key, const QString &text, const char *expected);

    CoreContext &m_ctx;
    SettingsFileEvents &m_events;
    QStringList m_refusals;
};

} // namespace rigwell::files
