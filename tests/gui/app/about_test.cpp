/*
 * Checks the About dialog. Opened from the Help menu of a slot controller, it shows the version
 * and date labels and the controller state's library versions in read-only boxes, and it closes
 * with OK. Built directly for a gateway, it hides the I/O library line.
 */
#include "support/writable_state.h"
#include "main_window_fixture.h"

#include "gui/app/about_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace rigwell;
using namespace rigwell::testing;
using app::ControllerKind;

using About = MainWindowFixture;

TEST_F(About, ShowsVersionDateAndLibraryVersionsReadOnly)
{
    start(ControllerKind::EthernetSlot);
    // writable() gives the test write access to the controller state the dialog reads.
    state::ControllerState &s = rigwell::testing::writable(ctx());
    s.ModbusLibVersion = QStringLiteral("v1.7.0 [Mar 3 2024]");
    s.TCPIPLibVersion = QStringLiteral("v1.2.0");
    s.PortlaneLibVersion = QStringLiteral("v1.0.5");
    s.OSVersion = QStringLiteral("v2.1.3");
    s.IOLibVersion = QStringLiteral("v1.7.6 [Jan 9 2025]");
    bool checked = false;
    // onModal runs when the dialog is shown modally; checked proves it ran, since checks inside a
    // hook that never runs would pass silently.
    onModal = [&](QDialog &dialog) {
        auto &about = static_cast<gui::frmAbout &>(dialog);
        EXPECT_EQ(about.windowTitle(), QStringLiteral("RigwellConsole"));
        EXPECT_EQ(about.lbVersion()->text(), QStringLiteral("Version:  2.0.0   "));
        EXPECT_EQ(about.labAPPDate()->text(), QStringLiteral(" 2026/08/28"));
        const std::pair<QLineEdit *, QString> boxes[] = {{about.txtModbusLib(), s.ModbusLibVersion},
                                                         {about.txtTCPIPLib(), s.TCPIPLibVersion},
                                                         {about.txtPortlaneLib(), s.PortlaneLibVersion},
                                                         {about.txtKelvixVersion(), s.OSVersion},
                                                         {about.txtIOLibVersion(), s.IOLibVersion}};
        for (const auto &[box, text] : boxes) {
            EXPECT_EQ(box->text(), text);
            EXPECT_TRUE(box->isReadOnly());
            EXPECT_TRUE(box->isEnabled()); // selectable and copyable
        }
        EXPECT_TRUE(about.txtIOLibVersion()->isVisibleTo(&about));
        EXPECT_TRUE(about.labIOLibVersion()->isVisibleTo(&about));
        // Clicking OK must accept the dialog, not reject it.
        about.cmdOK()->click();
        EXPECT_EQ(about.result(), QDialog::Accepted);
        checked = true;
    };
    window().mnuHelpAbout_Click();
    EXPECT_TRUE(checked);
}

TEST_F(About, GatewayHasNoIoScanLine)
{
    start(ControllerKind::Gateway);
    // The dialog is built but never shown; isVisibleTo tells whether each line would show inside
    // it.
    gui::frmAbout about(ctx().state, ctx().session);
    EXPECT_FALSE(about.txtIOLibVersion()->isVisibleTo(&about));
    EXPECT_FALSE(about.labIOLibVersion()->isVisibleTo(&about));
    EXPECT_TRUE(about.txtKelvixVersion()->isVisibleTo(&about));
    // Nothing set the Modbus library string here, so the box is empty.
    EXPECT_TRUE(about.txtModbusLib()->text().isEmpty());
}
