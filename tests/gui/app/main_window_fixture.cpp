/*
 * Builds the main window for a test, either on the shared core context or, when a test sets
 * writable or companionsStart, on a context of its own whose platform swaps in a fixed writability
 * probe or a recording launcher. recordHooks replaces the window's hooks and several core
 * operations with recorders that append to calls, so tests check which commands ran instead of
 * running them. The destructor tears down in reverse: window, then the operations registered under
 * this fixture, then the owned context. Free helpers write and read files, find toolbar menu
 * entries and menu actions, and run a bounded station search.
 */
#include "main_window_fixture.h"

#include "core/link_serial/station_search.h"
#include "core/platform/wait.h"
#include "gui/app/main_toolbar.h"
#include "gui/link_serial/search_dialog.h"

#include <QAction>
#include <QPushButton>
#include <QMenu>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>

namespace rigwell::testing {

MainWindowFixture::MainWindowFixture() = default;

MainWindowFixture::~MainWindowFixture()
{
    // The window goes before the context it uses.
    m_window.reset();
    // Operations registered under this fixture are cleared before the owned context goes, so no
    // callback into the destroyed fixture is left in the shared context.
    if (m_ctx) {
        app::CoreOperations &ops = m_ctx->operations;
        ops.cmdDisconnect_Click.clear(this);
        ops.LoadProjectFile.clear(this);
        ops.LoadProjectCOMSettings.clear(this);
        ops.RebuildAddressMapping.clear(this);
    }
    m_ownCtx.reset();
}

void MainWindowFixture::create(app::ControllerKind kind)
{
    // The shared context is the default; an override unset by the test falls back to the fixture's
    // own platform part.
    m_ctx = f.core.get();
    if (writable || companionsStart) {
        if (writable)
            m_probe = std::make_unique<platform::FixedWritabilityProbe>(*writable);
        if (companionsStart)
            m_launcher = std::make_unique<platform::RecordingProgramLauncher>(*companionsStart);
        m_ownCtx = std::make_unique<CoreContext>(
            f.programFolder(),
            Platform{f.prompter, f.clock, f.documents,
                     m_launcher ? *m_launcher : static_cast<platform::ProgramLauncher &>(f.programs),
                     f.serialPorts,
                     m_probe ? *m_probe : static_cast<platform::WritabilityProbe &>(f.writability)});
        m_ctx = m_ownCtx.get();
    }
    // The kind is applied to the session before the window is built, so the window's construction
    // already sees it.
    app::applyKind(m_ctx->session, kind);
    m_window = std::make_unique<gui::MainWindow>(*m_ctx);
    recordHooks();
}

void MainWindowFixture::recordHooks()
{
    gui::MainWindowHooks &h = m_window->hooks();
    // Each call makes a callback that appends the given name to calls.
    auto record = [this](const char *name) { return [this, name] { calls << QLatin1String(name); }; };
    auto recordWrite = [this](const char *name) {
        return [this, name](const QString &p) {
            calls << QLatin1String(name) + u' ' + p;
            // Nothing is written; the recorder always reports success.
            return true;
        };
    };
    h.mnuFileLoad_Click = record("mnuFileLoad_Click");
    h.mnuFileSave_Click = record("mnuFileSave_Click");
    h.mnuFileSaveAs_Click = record("mnuFileSaveAs_Click");
    h.RecoverFromFile = record("RecoverFromFile");
    h.SaveSettingsFile = recordWrite("SaveSettingsFile");
    h.mnuDatalogFile_Click = record("mnuDatalogFile_Click");
    h.mnuDatalogStart_Click = record("mnuDatalogStart_Click");
    h.mnuDatalogOpen_Click = record("mnuDatalogOpen_Click");
    h.mnuTimerEnable_Click = record("mnuTimerEnable_Click");
    h.mnuTimerInterval_Click = record("mnuTimerInterval_Click");
    h.mnuClearTagDescription_Click = record("mnuClearTagDescription_Click");
    h.mnuScope_Click = record("mnuScope_Click");
    h.mnuUpdateFirmware_Click = record("mnuUpdateFirmware_Click");
    h.cmdConnect_Click = record("cmdConnect_Click");
    h.cmdDisconnect_Click = record("cmdDisconnect_Click");
    h.optSlot_Click = [this](int slot) { calls << QStringLiteral("optSlot_Click %1").arg(slot); };
    h.endProgram = [this] { ++endProgramCalls; };
    // No dialog is shown modally: its name is logged, onModal may act on it, and it is then
    // closed.
    h.runModal = [this](QDialog &dialog) {
        calls << QStringLiteral("modal ") + dialog.objectName();
        if (onModal)
            onModal(dialog);
        dialog.close();
    };
    // What the window's own commands ask of core subsystems not built here (the subsystems
    // register their own when a test builds them).
    app::CoreOperations &ops = m_ctx->operations;
    ops.cmdDisconnect_Click.set(this, record("cmdDisconnect_Click"));
    // A loader that accepts every file: what waits for the acceptance runs, then the load.
    auto recordLoad = [this](const char *name) {
        return [this, name](const QString &p, const std::function<void()> &accepted) {
            // accepted runs before the load is logged, so whatever waits on acceptance records its
            // calls ahead of the loader's entry.
            accepted();
            calls << QLatin1String(name) + u' ' + p;
        };
    };
    ops.LoadProjectFile.set(this, recordLoad("LoadProjectFile"));
    ops.LoadProjectCOMSettings.set(this, recordLoad("LoadProjectCOMSettings"));
    ops.RebuildAddressMapping.set(this, record("RebuildAddressMapping"));
}

void MainWindowFixture::start(app::ControllerKind kind)
{
    create(kind);
    // A failed assertion returns from start only, before the window is shown.
    ASSERT_TRUE(load());
    m_window->show();
    m_window->showKindControls();
    QCoreApplication::processEvents();
}

void MainWindowFixture::writeFile(const QString &relative, const QByteArray &bytes)
{
    const QString p = path(relative);
    // Missing folders are created first; Truncate replaces any existing file.
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile file(p);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(p);
    file.write(bytes);
}

QByteArray MainWindowFixture::readFile(const QString &relative) const
{
    QFile file(path(relative));
    // A missing or unreadable file yields an empty array, as in goldenEnglishFile.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray goldenEnglishFile()
{
    QFile file(QStringLiteral(RIGWELL_TEST_SOURCE_DIR "/data/English.ini"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QAction *buttonMenuEntry(gui::MainWindow &window, int position, const char *key)
{
    QMenu *menu = window.toolbar().buttonMenu(position);
    if (!menu)
        return nullptr;
    // Entries are matched by their data key, not their text; null comes back when the button has
    // no menu or no entry matches.
    for (QAction *entry : menu->actions()) {
        if (entry->data().toString() == QLatin1String(key))
            return entry;
    }
    return nullptr;
}

void triggerMenu(gui::MainWindow &window, const QString &name)
{
    QAction *item = window.findChild<QAction *>(name);
    ASSERT_NE(item, nullptr) << qPrintable(name);
    item->trigger();
}

bool searchStations(CoreContext &ctx, gui::frmSearch &dialog, int asked)
{
    link_serial::StationSearch &s = dialog.search();
    // A 250 ms limit per station keeps each search short.
    s.setStationTimeoutLimitMs(250);
    int seen = 0;
    // Counts every id asked, so the wait can end once asked ids were tried even when none answers.
    const QMetaObject::Connection counting =
        QObject::connect(&s, &link_serial::StationSearch::idAsked, &dialog, [&seen] { ++seen; });
    dialog.cmdSearch()->click();
    platform::Wait wait(ctx.abort);
    wait.wakeOn(&s, &link_serial::StationSearch::idAsked).wakeOn(&s, &link_serial::StationSearch::idFound);
    // Wakes on each ask or find and gives up after 60000 ms; Stop is pressed whichever way the
    // wait ends, and the result says only whether any station was found.
    wait.until([&] { return !s.foundIds().isEmpty() || seen >= asked; }, 60000);
    QObject::disconnect(counting);
    dialog.cmdStop()->click();
    return !s.foundIds().isEmpty();
}

} // namespace rigwell::testing
