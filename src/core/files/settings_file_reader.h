#pragma once

#include "core/files/settings_file_format.h"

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

// Reads a settings file into the controller state and announces what the window shows:
//  - LoadProjectFile: the main part (identity, versions, whitelist, slots and their modules'
//    settings);
//  - LoadProjectCOMSettings: the COM part (NetID, stations per port, the port table), then the
//    COM-port list and mode lines.
// Keys read "when not empty" keep the old value when missing. Every value is checked before it
// is stored or indexes anything: a bad [Config] key is reported in the status box and ignored; a
// bad key of a [Slot<n>] section is reported and that slot keeps its old channel values, the
// other slots still load; the COM part stops at its first bad key and reports it. The controls
// a link drives too (cmdWDT, cmdIPFilter and the whitelist rows, the alias and version boxes, the
// COM-port panel, caption, slot buttons) are announced on the shared controller events.
class SettingsFileReader
{
public:
    SettingsFileReader(CoreContext &ctx, SettingsFileEvents &events);

    // The COM part of a library too old for it ends with the disconnect of the context's
    // operations (cmdDisconnect_Click).
    void LoadProjectFile(const QString &path);
    void LoadProjectCOMSettings(const QString &path);

    // The message of a COM part below Modbus library 1.5.5.
    static QString updateMessage();

    // What the readers refused since the last call, one sentence each (also shown in the status
    // box, where the next line replaces it): the caller shows them together once the load ends.
    QStringList takeRefusals();

private:
    void refuse(const QString &text);

    void loadSlot(int slot);
    // [Config] `IP Address`: the address that names the loaded controller (none when empty or
    // refused, so no other controller's tag file is bound); the box shows a text that is there.
    void takeFileAddress(const QString &text);
    // Shows a bad key of [Config] and ignores it.
    void reportConfigKey(const QString &key, const QString &text, const char *expected);

    CoreContext &m_ctx;
    SettingsFileEvents &m_events;
    QStringList m_refusals;
};

} // namespace rigwell::files
