/*
 * Wires the settings file to the window: the constructor makes the Config Text button in the slot
 * controller part of the controller frame, starts it hidden and connects it. The controller
 * events' visibility signal shows or hides it, and the loaded IP address goes straight into txtIP.
 * The File menu hooks and SaveSettingsFile run the file's commands.
 */
#include "gui/files/settings_file_view.h"

#include "core/files/settings_file.h"
#include "core/app/controller_events.h"
#include "gui/app/controller_frame.h"
#include "gui/app/main_window.h"
#include "gui/widgets/named_widget.h"
#include "gui/widgets/twips.h"

#include <QFrame>
#include <QLineEdit>
#include <QPushButton>

namespace rigwell::gui {

SettingsFileView::SettingsFileView(MainWindow &window, files::SettingsFile &file,
                                   app::ControllerEvents &events, QObject *parent)
    : QObject(parent)
{
    ControllerFrame &frame = window.controllerFrame();
    m_cmdConfigText = named<QPushButton>(frame.fmeController_3500E(), QStringLiteral("cmdConfigText"));
    m_cmdConfigText->setText(QStringLiteral("Config Text"));
    placeTwips(m_cmdConfigText, 3300, 300, 1110, 345);
    // Stays hidden until configTextButtonVisible says otherwise.
    m_cmdConfigText->hide();
    connect(m_cmdConfigText, &QPushButton::clicked, this, [&file] { file.cmdConfigText_Click(); });

    connect(&events, &app::ControllerEvents::configTextButtonVisible, this, &SettingsFileView::showConfigText);
    connect(&file.events(), &files::SettingsFileEvents::ipAddressShown, frame.txtIP(), &QLineEdit::setText);

    MainWindowHooks &h = window.hooks();
    h.mnuFileLoad_Click = [&file] { file.mnuFileLoad_Click(); };
    h.mnuFileSave_Click = [&file] { file.mnuFileSave_Click(); };
    h.mnuFileSaveAs_Click = [&file] { file.mnuFileSaveAs_Click(); };
    // Unlike the menu hooks, this one returns saveDefaultFile's result to its caller.
    h.SaveSettingsFile = [&file](const QString &path) { return file.saveDefaultFile(path); };
}

void SettingsFileView::showConfigText(bool visible)
{
    m_cmdConfigText->setVisible(visible);
    // Raised when shown so it sits above overlapping siblings in the frame.
    if (visible)
        m_cmdConfigText->raise();
}

} // namespace rigwell::gui
