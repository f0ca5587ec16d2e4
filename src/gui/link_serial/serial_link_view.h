#pragma once

#include <QObject>

namespace rigwell {
class CoreContext;
}

namespace rigwell::gui {

class MainWindow;

// The main window's side of the serial link. The controls its close and open change are the
// shared ones (SharedControlsView); it makes isLinkOpen count the serial link beside the links
// counted before, so a switch of the controller kind disconnects it first.
class SerialLinkView : public QObject
{
    Q_OBJECT
public:
    SerialLinkView(CoreContext &ctx, MainWindow &window);

private:
    CoreContext &m_ctx;
    MainWindow &m_window;
};

} // namespace rigwell::gui
