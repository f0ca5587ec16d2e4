#include "gui/files/settings_file_view.h"

#include "core/files/settings_file.h"
#include "core/link_ethernet/link_events.h"
#include "gui/app/controller_frame.h"
#include "gui/app/main_window.h"
#include "gui/widgets/named_widget.h"
#include "gui/widgets/twips.h"

#include <QFrame>
#include <QLineEdit>
#include <QPushButton>

namespace rigwell::gui {

SettingsFileView::SettingsFileView(MainWindow &window, files::SettingsFile &file,
                                   link_ethernet::LinkEvents &linkEvents, QObject *parent)
    : QObject(parent)
{
    ControllerFrame &frame = window.controllerFrame();
    m_cmdConfigText = named<QPushButton>(frame.fmeController_3500E(), QStringLiteral("cmdConfigText"));
    m_cmdConfigText->setText(QStringLiteral("Config Text"));
    placeTwips(m_cmdConfigText, 3300, 300, 1110, 345);
    m_cmdConfigText->hide();
    connect(m_cmdConfigText, &QPushButton::clicked, this, [&file] { file.cmdConfigText_Click(); });

    connect(&file.events(), &files::SettingsFileEvents::configTextButtonVisible, this,
            &SettingsFileView::showConfigText);
    connect(&linkEvents, &link_ethernet::LinkEvents::configTextButtonVisible, this,
            &SettingsFileView::showConfigText);
    connect(&file.events(), &files::SettingsFileEvents::ipAddressShown, frame.txtIP(), &QLineEdit::setText);

    // The hooks are read when the commands run: the window's link may be replaced later.
    file.setHooks({[&window] {
                       if (window.hooks().cmdDisconnect_Click)
                           window.hooks().cmdDisconnect_Click();
                   },
                   [&window] {
                       if (window.hooks().RebuildAddressMapping)
                           window.hooks().RebuildAddressMapping();
                   }});
    MainWindowHooks &h = window.hooks();
    h.mnuFileLoad_Click = [&file] { file.mnuFileLoad_Click(); };
    h.mnuFileSave_Click = [&file] { file.mnuFileSave_Click(); };
    h.mnuFileSaveAs_Click = [&file] { file.mnuFileSaveAs_Click(); };
    h.LoadProjectFile = [&file](const QString &path) { file.LoadProjectFile(path); };
    h.LoadProjectCOMSettings = [&file](const QString &path) { file.LoadProjectCOMSettings(path); };
    h.SaveSettingsFile = [&file](const QString &path) { return file.saveSettings(path); };
}

void SettingsFileView::showConfigText(bool visible)
{
    m_cmdConfigText->setVisible(visible);
    if (visible)
        m_cmdConfigText->raise();
}

} // namespace rigwell::gui
