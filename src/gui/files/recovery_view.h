#pragma once

#include "gui/widgets/match_windows.h"

#include <QObject>
#include <QPointer>

namespace rigwell::files {
class Recovery;
}

namespace rigwell::gui {

class MainWindow;

// The window's side of the recovery: the toolbar's Recover runs it (`RecoverFromFile` hook); its
// progress lines go to `frmMoreInfo_Recovery` (not modal, made again when the user closed it), and
// a file whose modules differ opens `frmMoreInfo_Config_Match_3500E` modally. At its end the
// recovery rebuilds the address map and redraws the page through the window's hooks.
class RecoveryView : public QObject
{
    Q_OBJECT
public:
    RecoveryView(files::Recovery &recovery, MainWindow &window, QObject *parent = nullptr);

    // The progress window while it is open, else null.
    frmMoreInfo_Recovery *progressWindow() const { return m_progress; }

private:
    frmMoreInfo_Recovery *showProgress();

    files::Recovery &m_recovery;
    MainWindow &m_window;
    QPointer<frmMoreInfo_Recovery> m_progress;
};

} // namespace rigwell::gui
