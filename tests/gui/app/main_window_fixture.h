#pragma once

#include "core/app/controller_kind.h"
#include "gui/app/main_window.h"
#include "support/core_fixture.h"

#include <QByteArray>
#include <QDir>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace rigwell::gui {
class frmSearch;
}

namespace rigwell::testing {

// A main window on a temporary program folder with scripted platform services. Every hook of a
// later subsystem is replaced by a recorder, so tests see which operations the frame started and
// in which order; endProgram and runModal never leave the test.
class MainWindowFixture : public ::testing::Test
{
protected:
    MainWindowFixture();
    ~MainWindowFixture() override;

    // Services that a test wants to answer differently; set before create().
    std::optional<bool> writable;
    std::optional<bool> companionsStart;

    CoreContext &ctx() { return *m_ctx; }
    platform::ScriptedPrompter &prompter() { return f.prompter; }
    gui::MainWindow &window() { return *m_window; }

    // Builds the window for a kind; load() runs its load step.
    void create(app::ControllerKind kind);
    bool load() { return m_window->Form_Load(); }
    // create, load, show as the chooser does.
    void start(app::ControllerKind kind);

    QString folder() const { return f.programFolder(); }
    QString path(const QString &relative) const { return QDir(folder()).filePath(relative); }
    void writeFile(const QString &relative, const QByteArray &bytes);
    QByteArray readFile(const QString &relative) const;

    // Operations the frame started, in order ("cmdDisconnect_Click", "LoadProjectFile <path>",
    // "optSlot_Click 2", ...).
    QStringList calls;
    int endProgramCalls = 0;
    // Called with each dialog shown modally, before it is closed.
    std::function<void(QDialog &)> onModal;

    CoreFixture f;

private:
    void recordHooks();

    std::unique_ptr<platform::WritabilityProbe> m_probe;
    std::unique_ptr<platform::ProgramLauncher> m_launcher;
    std::unique_ptr<CoreContext> m_ownCtx;
    CoreContext *m_ctx = nullptr;
    std::unique_ptr<gui::MainWindow> m_window;
};

// The English language file as the program must write it.
QByteArray goldenEnglishFile();

// The entry of a toolbar button's drop-down menu by its key; null when there is none.
QAction *buttonMenuEntry(gui::MainWindow &window, int position, const char *key);

// Triggers a menu item of the window by its design name.
void triggerMenu(gui::MainWindow &window, const QString &name);

// On the station search Connect opened: Search (250 ms a station) until a station answers or
// `asked` ids were asked, then Stop. True when a station was found.
bool searchStations(CoreContext &ctx, gui::frmSearch &dialog, int asked = 255);

} // namespace rigwell::testing
