#include "core/files/settings_file.h"

#include "core/app/controller_events.h"
#include "core/app/core_context.h"
#include "core/app/load_default.h"
#include "core/state/state_replacement.h"
#include "core/files/mapping_export.h"
#include "core/files/settings_file_check.h"
#include "core/files/settings_file_format.h"
#include "core/files/save_target.h"
#include "core/ini/ini_file.h"
#include "core/platform/file_lock.h"
#include "core/platform/text_files.h"
#include "core/watchdog/watchdog_results.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace rigwell::files {

namespace {

const QString kProjectFolder = QStringLiteral("MyProject");
const QString kFilter = QStringLiteral("*.ini (*.ini)");

// A controller's name or address that would lead the proposed name into another folder.
QString plainNamePart(QString text)
{
    for (QChar &c : text)
        if (c == u'/' || c == u'\\' || c == QChar(u'\0'))
            c = u'_';
    return text;
}

// The lock file a save holds beside the files of one base name ("plant.ini" gives
// ".plant.lock"): the settings file and its exports are written by one save at a time, of this
// instance or another.
QString saveLockPath(const QString &path)
{
    const QFileInfo base(exportPath(path, QString()));
    return base.absolutePath() + QStringLiteral("/.") + base.fileName() + QStringLiteral(".lock");
}

} // namespace

SettingsFile::SettingsFile(CoreContext &ctx, watchdog::WatchdogResults &watchdog, MappingExport &exports)
    : m_ctx(ctx),
      m_exports(exports),
      m_watchdog(watchdog),
      m_writer(ctx),
      m_reader(ctx, m_events)
{
    m_ctx.operations.LoadProjectFile.set(
        this, [this](const QString &path, const std::function<void()> &accepted) { loadFile(path, accepted); });
    m_ctx.operations.LoadProjectCOMSettings.set(
        this, [this](const QString &path, const std::function<void()> &accepted) { loadFile(path, accepted); });
}

SettingsFile::~SettingsFile()
{
    m_ctx.operations.LoadProjectFile.clear(this);
    m_ctx.operations.LoadProjectCOMSettings.clear(this);
}

void SettingsFile::LoadProjectFile(const QString &path)
{
    loadFile(path);
}

void SettingsFile::LoadProjectCOMSettings(const QString &path)
{
    loadFile(path);
}

bool SettingsFile::loadFile(const QString &path, const std::function<void()> &accepted)
{
    const bool loaded = m_reader.load(path, accepted);
    if (loaded) {
        // The file saved or loaded for the state before belongs to that state.
        state::SessionState &session = m_ctx.session;
        session.ShownFrom = state::SessionState::Source::File;
        if (QFileInfo(path).absoluteFilePath() != QFileInfo(session.DefaultSettingsFile).absoluteFilePath())
            session.DefaultSettingsFile = session.KindSettingsFile;
    }
    if (loaded && SettingsFileWriter::hasMainPart(m_ctx.session.ControllerType))
        showWatchdogValues();
    // The status box shows one line, and the page the load ends with writes over it: what was
    // refused is one box. What was shown before stays.
    if (const std::optional<QString> refusal = m_reader.takeRefusal(path))
        m_ctx.platform.prompter.warning(*refusal);
    return loaded;
}

void SettingsFile::showWatchdogValues()
{
    const state::ControllerState &s = m_ctx.state;
    m_watchdog.showHeld(s);
}

bool SettingsFile::refusedNothing(const QString &path)
{
    if (m_ctx.session.ShownFrom != state::SessionState::Source::Nothing)
        return false;
    QString line = QStringLiteral(" Nothing saved: no controller was read and no settings file loaded.");
    if (!path.isEmpty())
        line += QStringLiteral(" %1 was left as it is.").arg(QFileInfo(path).fileName());
    m_ctx.reportStatus(line);
    return true;
}

bool SettingsFile::refusedUnread()
{
    // Values a cut read-out did not read are not the controller's: no save writes them as such.
    m_lastError = state::unreadRefusal(m_ctx.state);
    return !m_lastError.isEmpty();
}

std::optional<platform::LockedFile> SettingsFile::holdName(const QString &path)
{
    platform::LockedFile lock;
    if (lock.openLockFile(saveLockPath(path)) == platform::LockedFile::Result::Taken) {
        m_lastError = QStringLiteral("%1 is being saved by another save (of this or another instance of the program); "
                                     "nothing was written")
                          .arg(QFileInfo(path).fileName());
        return std::nullopt;
    }
    // A lock file that cannot be made (a missing folder, one that cannot be written) guards
    // nothing: the save then fails on its own and says why.
    return lock;
}

bool SettingsFile::SaveProjectFile(const QString &path)
{
    m_lastError.clear();
    if (refusedUnread())
        return false;
    const std::optional<platform::LockedFile> name = holdName(path);
    if (!name)
        return false;
    if (!m_writer.SaveProjectFile(path)) {
        m_lastError = m_writer.lastError();
        return false;
    }
    writeExports(path);
    return true;
}

bool SettingsFile::SaveProjectCOMSettings(const QString &path)
{
    m_lastError.clear();
    if (refusedUnread())
        return false;
    const std::optional<platform::LockedFile> name = holdName(path);
    if (!name)
        return false;
    if (m_writer.SaveProjectCOMSettings(path))
        return true;
    m_lastError = m_writer.lastError();
    return false;
}

bool SettingsFile::saveSettings(const QString &path)
{
    m_lastError.clear();
    m_exportsNotWritten.clear();
    m_exportsInUse.clear();
    m_exportsProtected.clear();
    if (refusedUnread())
        return false;
    const std::optional<platform::LockedFile> name = holdName(path);
    if (!name)
        return false;
    if (!m_writer.saveSettings(path)) {
        m_lastError = m_writer.lastError();
        return false;
    }
    if (SettingsFileWriter::hasMainPart(m_ctx.session.ControllerType))
        writeExports(path);
    return true;
}

void SettingsFile::writeExports(const QString &path)
{
    // The settings file is written either way; an export that failed is named by the save, and
    // an older copy of it would describe another file.
    const QString text = exportPath(path, QStringLiteral(".txt"));
    const QString json = exportPath(path, QStringLiteral(".json"));
    if (!m_exports.ExportMappingText(text))
        m_exportsNotWritten << text;
    if (!m_exports.ExportMappingJson(json))
        m_exportsNotWritten << json;
    for (const QString &stale : std::as_const(m_exportsNotWritten)) {
        // A file a data log is writing is not an export: it is left to the log. One the user
        // may not write stays as it was protected.
        if (platform::isLockedByAWriter(stale))
            m_exportsInUse << stale;
        else if (const std::optional<QString> protection = platform::writeProtection(stale))
            m_exportsProtected << *protection;
        else if (QFileInfo(stale).isFile())
            QFile::remove(stale);
    }
}

bool SettingsFile::reportSave(const QString &path, bool saved)
{
    if (!saved) {
        m_ctx.platform.prompter.plain(QStringLiteral("Save file error: ") + m_lastError);
        return false;
    }
    if (!m_exportsNotWritten.isEmpty()) {
        const auto names = [](const QStringList &paths) {
            QStringList names;
            for (const QString &p : paths)
                names << QFileInfo(p).fileName();
            return names.join(QStringLiteral(", "));
        };
        QString message = QStringLiteral("%1 was saved, but the save is partial: these exports of the address mapping "
                                         "were not written: %2.")
                              .arg(QFileInfo(path).fileName(), names(m_exportsNotWritten));
        if (!m_exportsInUse.isEmpty())
            message += QStringLiteral(" A data log is writing %1: it was left as it is; stop the log or save under "
                                      "another name.")
                           .arg(names(m_exportsInUse));
        for (const QString &protection : std::as_const(m_exportsProtected))
            message += u' ' + protection + u'.';
        m_ctx.platform.prompter.warning(message);
    }
    return true;
}

bool SettingsFile::saveDefaultFile(const QString &path)
{
    if (app::fileActionRefused(m_ctx, app::file_action::kSaveDefault))
        return false;
    // Refused with its own line: nothing was attempted, so nothing failed.
    if (refusedNothing(path))
        return true;
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        m_ctx.reportStatus(QStringLiteral(" Cannot create the folder ") + folder);
        return false;
    }
    if (!reportSave(path, saveSettings(path)))
        return false;
    // No dialog named it: the status box does.
    m_ctx.reportStatus(QStringLiteral(" Settings saved to ") + QDir::toNativeSeparators(path));
    return true;
}

QString SettingsFile::defaultSaveName(bool withAddress) const
{
    const state::ControllerState &s = m_ctx.state;
    // A file without COM part names no model: the name leaves its part out.
    QString name = s.ControllerName.isEmpty() ? QString() : s.ControllerName + u'_';
    if (withAddress)
        name += platform::addressText(s.ConnectedAddress) + u'_';
    name += m_ctx.platform.clock.now().date().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".ini");
    return m_ctx.paths.resolve(kProjectFolder) + u'/' + plainNamePart(name);
}

void SettingsFile::mnuFileSave_Click()
{
    if (!app::fileActionRefused(m_ctx, app::file_action::kSave) && !refusedNothing(QString()))
        save(true);
}

void SettingsFile::mnuFileSaveAs_Click()
{
    if (!app::fileActionRefused(m_ctx, app::file_action::kSaveAs) && !refusedNothing(QString()))
        save(false);
}

void SettingsFile::save(bool withAddress)
{
    // The dialog starts in the project folder beside the program, made when it is missing.
    const QString folder = m_ctx.paths.resolve(kProjectFolder);
    QDir().mkpath(folder);
    platform::FileDialogRequest request;
    request.folder = folder;
    request.filter = kFilter;
    request.proposedName = defaultSaveName(withAddress);
    // A name typed without an extension gets the one the Load dialog lists, from the dialog
    // itself: its replace question then names the file that is written.
    request.defaultSuffix = QStringLiteral("ini");
    const std::optional<QString> chosen = m_ctx.platform.prompter.saveFileName(request);
    if (!chosen || chosen->isEmpty())
        return;
    // The dialog asked before a file of the name it gave is replaced; a name given ".ini" here
    // is asked about here.
    const QString path = settingsFileName(*chosen);
    if (path != *chosen && !mayReplace(m_ctx.platform.prompter, path))
        return;
    // The default file names what was saved last: a save that failed leaves it as it was.
    const QString before = m_ctx.session.DefaultSettingsFile;
    m_ctx.session.DefaultSettingsFile = path;
    if (!reportSave(path, saveSettings(path)))
        m_ctx.session.DefaultSettingsFile = before;
}

void SettingsFile::mnuFileLoad_Click()
{
    if (app::fileActionRefused(m_ctx, app::file_action::kLoad))
        return;
    // Edits the load drops are said once its page is drawn (the page writes its own line).
    const bool online = m_ctx.session.Online != 0;
    const bool hadEdits = m_ctx.session.Edits.any();

    platform::FileDialogRequest request;
    request.folder = m_ctx.paths.resolve(kProjectFolder);
    request.filter = kFilter;
    const std::optional<QString> chosen = m_ctx.platform.prompter.openFileName(request);
    if (!chosen || chosen->isEmpty())
        return;
    const QString path = *chosen;
    // The link is closed only once the chosen file is known to load: a cancelled dialog or a
    // refused file leaves the controller on line, with its picks, or the file shown.
    if (!loadFile(path, [this, &path] {
            m_ctx.operations.cmdDisconnect_Click();
            emit m_ctx.events.configTextButtonVisible(false);
            m_configTextPath = path;
        }))
        return;
    const auto sayDropped = [&] {
        if (hadEdits)
            m_ctx.reportStatus(app::droppedEditsLine(online, path));
    };
    if (m_ctx.session.ControllerType == state::kTypeGateway) {
        sayDropped();
        return;
    }
    emit m_ctx.events.configTextButtonVisible(true);
    // Still "OfflineMode": the rebuild reads nothing back, the loaded DO values stay.
    m_ctx.operations.RebuildAddressMapping();
    m_ctx.session.Online = 0;
    app::setCommunicationMode(m_ctx, state::kModeOfflineFile, path);
    const state::ControllerState &s = m_ctx.state;
    for (int slot = 0; slot < state::kMaxSlots; ++slot) {
        if (s.SlotPresent[std::size_t(slot)]) {
            emit m_ctx.events.slotChosen(slot);
            break;
        }
    }
    sayDropped();
}

void SettingsFile::cmdConfigText_Click()
{
    if (m_configTextPath.isEmpty())
        return;
    // The report saved beside the file; a missing report or viewer shows nothing.
    m_ctx.platform.documents.openDocument(exportPath(m_configTextPath, QStringLiteral(".txt")));
}

} // namespace rigwell::files
