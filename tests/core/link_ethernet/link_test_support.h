#pragma once

#include "core/app/controller_events.h"
#include "core/link_ethernet/ethernet_link.h"
#include "core/link_ethernet/link_events.h"

#include "fake_controller/fake_alias_responder.h"
#include "fake_controller/fake_console_server.h"
#include "fake_controller/fake_console_state.h"
#include "fake_controller/fake_settings_server.h"
#include "fake_controller/tests/fake_test_support.h"

#include <QStringList>

#include <functional>
#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace rigwell::link_ethernet::testing {

// Every signal of LinkEvents and of the shared controller events as one line of text,
// "name arg arg", in the order emitted.
class EventLog
{
public:
    EventLog(LinkEvents &events, app::ControllerEvents &shared);

    const QStringList &lines() const { return m_lines; }
    void clear() { m_lines.clear(); }
    // The lines that start with `name` followed by a blank or the end.
    QStringList named(const QString &name) const;
    bool contains(const QString &line) const { return m_lines.contains(line); }

private:
    void add(const QString &line) { m_lines.append(line); }
    QStringList m_lines;
};

// Processes events until `done` holds or the time is up.
inline bool waitUntil(const std::function<bool()> &done, int timeoutMs = 3000)
{
    return fake::testing::waitFor(done, timeoutMs);
}

// A fake Ethernet controller on 127.0.0.1: console, settings frames (with Modbus TCP) and alias
// service on ephemeral ports.
struct FakeEthernetController
{
    FakeEthernetController();

    LinkPorts ports(quint16 aliasLocal = 0) const;
    // A slot controller with a module of each console reply form (counters, a 16-channel AI, a
    // DI/DO split, counter modes, an AI with an offset and firmware text), answering in turn.
    void fillEveryReplyForm();

    fake::FakeControllerState controller;
    fake::FakeConsoleState console{controller};
    fake::FakeConsoleServer consoleServer{console};
    fake::FakeSettingsServer settingsServer{console};
    fake::FakeAliasResponder aliasResponder{console};
};

} // namespace rigwell::link_ethernet::testing
