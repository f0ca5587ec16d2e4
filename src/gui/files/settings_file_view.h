#pragma once

#include <QObject>

class QPushButton;

namespace rigwell {
class CoreContext;
namespace files {
class SettingsFile;
}
namespace app {
class ControllerEvents;
}
} // namespace rigwell

namespace rigwell::gui {

class MainWindow;

// The window's side of the settings files: the File menu's Load, Save and Save As and the
// default load and save run the core commands through the window's hooks; the Config Text
// button `cmdConfigText` (slot controller part of the controller frame) is shown when a file was
// loaded and hidden by a connect; the loaded address goes into `txtIP`.
class SettingsFileView : public QObject
{
    Q_OBJECT
public:
    SettingsFileView(MainWindow &window, files::SettingsFile &file, app::ControllerEvents &events,
                     QObject *parent = nullptr);

    QPushButton *cmdConfigText() const { return m_cmdConfigText; }

private:
    void showConfigText(bool visible);

    QPushButton *m_cmdConfigText = nullptr;
};

} // namespace rigwell::gui
