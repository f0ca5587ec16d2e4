// The maintenance window without a controller: its start, the port choice and its layout, the
// address hint, the local file choice, and the checks that refuse before anything is sent. The
// window is opened from the main window's menu too.
#include "gui/maintenance/broadcast_window.h"
#include "gui/maintenance/controller_picture.h"
#include "gui/maintenance/update_firmware_window.h"
#include "gui/subsystems/subsystems.h"
#include "gui/widgets/twips.h"
#include "core/platform/ip_address.h"

#include "main_window_fixture.h"
#include "support/core_fixture.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QUdpSocket>

#include <gtest/gtest.h>

using namespace rigwell;
using gui::maintenance::UpdateFirmwareWindow;
using platform::MessageAnswer;
using platform::MessageIcon;

namespace {

// Each test gets its own fixture object, so the fake serial names, the recorded prompts and the
// files written under the program folder are set up anew for every test through the member f.
class UpdateFirmwareOffline : public ::testing::Test
{
protected:
    // The English texts are restored and bound before any window is built, so every expected
    // string below, such as "Update Firmware" or "Input / Search IP", is the English one.
    UpdateFirmwareOffline()
    {
        f.core->language.ReCoverEnglishINI();
        f.core->language.bindRememberedLanguage();
    }
    // The window is shown before it is returned because isVisible() is true only for a shown
    // window. Destroying the unique_ptr closes it, which lets a test drop one window and open a
    // fresh one.
    std::unique_ptr<UpdateFirmwareWindow> open()
    {
        auto w = std::make_unique<UpdateFirmwareWindow>(*f.core);
        w->show();
        return w;
    }
    // mkpath creates the missing parent folders first, so nested names such as
    // "Firmware/old/a.img" can be written. ASSERT_TRUE inside this void helper leaves only the
    // helper, not the calling test.
    void writeFile(const QString &relative, const QByteArray &bytes)
    {
        const QString p = QDir(f.programFolder()).filePath(relative);
        QDir().mkpath(QFileInfo(p).absolutePath());
        QFile file(p);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // The texts are collected in list order, so comparing them with a QStringList also checks the
    // order the box shows.
    QStringList items(const QListWidget *list)
    {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text();
        return texts;
    }

    rigwell::testing::CoreFixture f;
};

// Returns the widget's top edge in twips through gui::twipsRect, the unit the expected positions
// below are written in.
int top(const QWidget *w)
{
    return gui::twipsRect(w).top();
}

} // namespace

TEST_F(UpdateFirmwareOffline, StartsDisconnectedOnUdpWithTheHintAndTheProcedure)
{
    // The names are given unsorted, so the expected order shows the window's own sorting.
    f.serialPorts.setNames({QStringLiteral("ttyUSB0"), QStringLiteral("ttyS10"), QStringLiteral("ttyS2")});
    auto w = open();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Update Firmware"));
    QComboBox *com = w->cmbCom();
    // Four entries: "UDP" first, then the three platform ports.
    ASSERT_EQ(com->count(), 4);
    EXPECT_EQ(com->currentText(), QStringLiteral("UDP"));
    // The platform's ports, sorted naturally.
    EXPECT_EQ(com->itemText(1), QStringLiteral("ttyS2"));
    // ttyS10 comes after ttyS2 because the numbers are compared as numbers. A plain text sort
    // would put "ttyS10" first, because '1' sorts before '2'.
    EXPECT_EQ(com->itemText(2), QStringLiteral("ttyS10"));
    EXPECT_EQ(com->itemText(3), QStringLiteral("ttyUSB0"));
    EXPECT_TRUE(com->isEnabled());

    EXPECT_TRUE(w->txtConnIP()->isVisible());
    EXPECT_EQ(w->txtConnIP()->text(), QStringLiteral("Input / Search IP"));
    // The hint is drawn in the hint colour, not as typed text.
    EXPECT_EQ(w->txtConnIP()->palette().color(QPalette::Text), UpdateFirmwareWindow::hintColour());
    // The two colours must differ, or the colour checks here and in the click test could not tell
    // the hint from an address.
    EXPECT_NE(UpdateFirmwareWindow::hintColour(), UpdateFirmwareWindow::textColour());
    EXPECT_TRUE(w->cmdBroadcast()->isVisible());
    EXPECT_TRUE(w->cmdConnect()->isEnabled());
    EXPECT_FALSE(w->cmdDisconnect()->isEnabled());
    // The operations tab stays disabled until a connection is made.
    EXPECT_FALSE(w->SSTab2()->isEnabled());
    EXPECT_FALSE(w->cmdReadEEPROM()->isVisible());
    EXPECT_FALSE(w->cmdWriteEEPROM()->isVisible());
    // In UDP mode the buttons sit below the address box and the search button. The serial test
    // shows them moving up from these tops.
    EXPECT_EQ(top(w->cmdConnect()), 2400);
    EXPECT_EQ(top(w->cmdDisconnect()), 3000);

    // The procedure label holds the same text that maintenance::procedureText returns.
    EXPECT_EQ(w->Label3()->text(), maintenance::procedureText());
    EXPECT_EQ(w->SSTab1()->tabText(0), QStringLiteral("Procedure"));
    EXPECT_EQ(w->SSTab2()->tabText(1), QStringLiteral("Network Settings"));
    // The grid shows its header only.
    EXPECT_EQ(w->MSFlexGrid1()->item(0, 0)->text(), QStringLiteral("No."));
    EXPECT_EQ(w->MSFlexGrid1()->item(0, 3)->text(), QStringLiteral("Date"));
}

// Each model tab holds its controller's picture, drawn by the program, with the red marks of
// COM1 and the initial-mode setting the procedure text refers to.
TEST_F(UpdateFirmwareOffline, EachModelTabShowsItsControllerDrawn)
{
    using Model = gui::maintenance::ControllerPicture::Model;
    // Tab 0 is the procedure, so the model tabs are tabs 1 to 4.
    auto w = open();
    // Each entry pairs a tab's text with the object name of its picture and the model that picture
    // must draw, in tab order.
    const struct
    {
        const char *tab;
        const char *image;
        Model model;
    } tabs[] = {{"4988E", "Image3", Model::M4988E},
                {"q-3500", "Image4", Model::Q3500},
                {"qN-3500", "Image5", Model::QN3500},
                {"4986EX", "Image1", Model::M4986EX}};
    QList<QImage> drawn;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(tabs[i].tab);
        EXPECT_EQ(w->SSTab1()->tabText(i + 1), QLatin1String(tabs[i].tab));
        // The tab is made current so that its picture is laid out and shown before it is grabbed.
        w->SSTab1()->setCurrentIndex(i + 1);
        auto *picture = w->SSTab1()->widget(i + 1)->findChild<gui::maintenance::ControllerPicture *>(QLatin1String(tabs[i].image));
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->model(), tabs[i].model);
        // The wait for exposure ensures the window is on screen, so grab() paints the picture at
        // its real size.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        EXPECT_TRUE(picture->isVisible());
        EXPECT_GE(picture->height(), 100);
        const QImage image = picture->grab().toImage();
        // Counts strongly red pixels. For example (200,40,40) counts, while (200,100,40) does not,
        // because its green is 80 or more.
        int marked = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                marked += c.red() > 180 && c.green() < 80 && c.blue() < 80;
            }
        }
        // More than 50 such pixels means the red marks were drawn, not just the outline.
        EXPECT_GT(marked, 50);
        drawn << image;
    }
    // Four pictures, not one: the pin models differ from each other and from the switch models.
    EXPECT_NE(drawn[0], drawn[1]);
    // Only neighbouring tabs are compared, so each of the four pictures differs from the next one.
    EXPECT_NE(drawn[1], drawn[2]);
    EXPECT_NE(drawn[2], drawn[3]);
}

TEST_F(UpdateFirmwareOffline, SerialChoiceHidesTheAddressAndMovesTheButtonsUp)
{
    f.serialPorts.setNames({QStringLiteral("ttyS0"), QStringLiteral("ttyS1"), QStringLiteral("ttyS2")});
    auto w = open();
    // Index 3 is the last serial port, since index 0 is UDP.
    w->cmbCom()->setCurrentIndex(3);
    EXPECT_FALSE(w->txtConnIP()->isVisible());
    EXPECT_FALSE(w->cmdBroadcast()->isVisible());
    // With the address box and the search button hidden, the two buttons take the tops named
    // kBroadcastTop and kConnIPTop.
    EXPECT_EQ(top(w->cmdConnect()), maintenance::kBroadcastTop);
    EXPECT_EQ(top(w->cmdDisconnect()), maintenance::kConnIPTop);
    // The EEPROM buttons wait for a serial connection.
    EXPECT_FALSE(w->cmdReadEEPROM()->isVisible());

    // Going back to UDP shows the address box again and puts the connect button back at its UDP
    // top.
    w->cmbCom()->setCurrentIndex(0);
    EXPECT_TRUE(w->txtConnIP()->isVisible());
    EXPECT_EQ(top(w->cmdConnect()), 2400);
}

TEST_F(UpdateFirmwareOffline, ClickOnTheHintEmptiesItAndLeavesAnAddressAlone)
{
    auto w = open();
    // The first click on the hint empties the box and switches it to the typed-text colour.
    QTest::mouseClick(w->txtConnIP(), Qt::LeftButton);
    EXPECT_TRUE(w->txtConnIP()->text().isEmpty());
    EXPECT_EQ(w->txtConnIP()->palette().color(QPalette::Text), UpdateFirmwareWindow::textColour());
    w->txtConnIP()->setText(QStringLiteral("10.0.0.7"));
    // A second click on a real address leaves it as it is, so only the hint is cleared.
    QTest::mouseClick(w->txtConnIP(), Qt::LeftButton);
    EXPECT_EQ(w->txtConnIP()->text(), QStringLiteral("10.0.0.7"));
}

TEST_F(UpdateFirmwareOffline, FileChooserStartsInFirmwareElseTheProgramFolder)
{
    // Before any Firmware folder exists, the chooser must fall back to the program folder and list
    // this file.
    writeFile(QStringLiteral("beside.txt"), "x");
    {
        auto w = open();
        EXPECT_EQ(w->currentFolder(), QDir(f.programFolder()).absolutePath());
        EXPECT_TRUE(items(w->File1()).contains(QStringLiteral("beside.txt")));
    }
    writeFile(QStringLiteral("Firmware/fw.img"), "abc");
    writeFile(QStringLiteral("Firmware/autoexec.bat"), "");
    writeFile(QStringLiteral("Firmware/old/a.img"), "");
    auto w = open();
    // Once a Firmware folder exists, the chooser starts inside it.
    EXPECT_EQ(w->currentFolder(), QDir(f.programFolder()).filePath(QStringLiteral("Firmware")));
    // Every file, no pattern; folders go to the folder box.
    EXPECT_EQ(items(w->File1()), QStringList({QStringLiteral("autoexec.bat"), QStringLiteral("fw.img")}));
    // Folders go to the folder box: ".." first, then the sub-folder "old".
    EXPECT_EQ(items(w->Dir1()), QStringList({QStringLiteral(".."), QStringLiteral("old")}));

    // Opening a sub-folder lists its files; a click chooses one. (The boxes sit on the operations
    // tab, which is disabled until a connection, so the handlers are called as the boxes would.)
    w->Dir1_Change(w->Dir1()->item(1)->data(Qt::UserRole).toString());
    EXPECT_EQ(items(w->File1()), QStringList{QStringLiteral("a.img")});
    w->File1_Click(w->File1()->item(0)->text());
    // The chosen file is joined to the current folder, which is now Firmware/old, giving the full
    // path.
    EXPECT_EQ(w->SelectedFile(), QDir(f.programFolder()).filePath(QStringLiteral("Firmware/old/a.img")));
}

TEST_F(UpdateFirmwareOffline, NoFileChosenRefusesTheUploadBeforeAsking)
{
    auto w = open();
    w->cmdUpload_Click();
    // Exactly one prompt is recorded, so no confirmation was asked after the refusal.
    ASSERT_EQ(f.prompter.prompts().size(), 1);
    const auto &p = f.prompter.prompts()[0];
    EXPECT_EQ(p.icon, MessageIcon::Critical);
    EXPECT_EQ(p.text, QStringLiteral("Please select a file."));
    EXPECT_TRUE(p.title.isEmpty());
}

TEST_F(UpdateFirmwareOffline, WrongIpBoxRefusesBeforeTheConfirmation)
{
    auto w = open();
    // 300 is above 255, so the LAN 1 address is invalid.
    w->txtIP()->setText(QStringLiteral("10.0.0.300"));
    w->txtMask()->setText(QStringLiteral("255.0.0.0"));
    w->txtGate()->setText(QStringLiteral("10.0.0.1"));
    w->txtGate2()->setText(QStringLiteral("1.2.3.4"));   // LAN 2 filled in part
    w->cmdSetIP_Click();
    ASSERT_EQ(f.prompter.prompts().size(), 1);
    // The message lists the wrong LAN 1 IP and the empty LAN 2 IP and mask, which are wrong
    // because the LAN 2 gateway is set. Then comes the host address rule, and then the
    // completeness rule, all joined by CRLF.
    EXPECT_EQ(f.prompter.prompts()[0].text,
              QStringLiteral("Some IP settings are incorrect.\r\nLAN 1 IP: 10.0.0.300\r\nLAN 2 IP: \r\nLAN 2 Mask: \r\n")
                  + platform::ipAddressRule(platform::AddressUse::Host)
                  + QStringLiteral("\r\nLAN 1 needs its IP, mask and gateway; LAN 2 all three or none."));
    // The refusal leaves the window idle, not busy.
    EXPECT_FALSE(w->isBusy());

    // Cancel empties all six address boxes, including the ones the test never filled.
    w->cmdSetIPCancel_Click();
    for (QLineEdit *box : {w->txtIP(), w->txtMask(), w->txtGate(), w->txtIP2(), w->txtMask2(), w->txtGate2()})
        EXPECT_TRUE(box->text().isEmpty());
}

TEST_F(UpdateFirmwareOffline, SearchIpWithNobodyAnsweringShowsTheNotAnsweredRow)
{
    // Nobody listens on the port the search asks (loopback's broadcast address stands for the LAN).
    QUdpSocket probe;
    // Binding to port 0 gets a free port from the system. Closing it at once leaves that port with
    // no listener.
    ASSERT_TRUE(probe.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const quint16 silentPort = probe.localPort();
    probe.close();
    maintenance::LinkSettings settings;
    settings.localAddress = QHostAddress(QHostAddress::LocalHost);
    // Port 0 lets the search socket take an ephemeral local port.
    settings.searchLocalPort = 0;
    settings.remotePort = silentPort;
    settings.broadcastAddress = QHostAddress(QStringLiteral("127.255.255.255"));
    // The short reply wait keeps the test quick while nobody answers.
    settings.udpReplyMs = 100;
    UpdateFirmwareWindow w(*f.core, settings);
    w.show();
    QString shown;
    QStringList row;
    // The modal run is replaced by this callback, so the search dialog is inspected instead of
    // blocking. An ASSERT here leaves only the callback.
    w.setRunModal([&](QDialog &dialog) {
        shown = dialog.objectName();
        auto *b = qobject_cast<gui::maintenance::BroadcastWindow *>(&dialog);
        ASSERT_NE(b, nullptr);
        // Two rows: the header and the single "not answered" row.
        ASSERT_EQ(b->MSFlexGrid1()->rowCount(), 2);
        for (int c = 0; c < 6; ++c)
            row << b->MSFlexGrid1()->item(1, c)->text();
    });
    w.cmdBroadcast()->click();
    EXPECT_EQ(shown, QStringLiteral("frmBroadCast"));
    // With no reply, the row is numbered 1, shows "N/A" in its second column, and leaves the
    // remaining four columns blank.
    EXPECT_EQ(row, (QStringList{"1", "N/A", "", "", "", ""}));
    // No message box appears for an unanswered search.
    EXPECT_TRUE(f.prompter.prompts().isEmpty());
    EXPECT_FALSE(w.isBusy());
}

namespace {
class UpdateFirmwareMenu : public rigwell::testing::MainWindowFixture
{
};
} // namespace

TEST_F(UpdateFirmwareMenu, UpdateFirmwareOpensTheWindowModal)
{
    // An Ethernet-slot controller kind is created before the subsystems, which are built on the
    // window's context and the window.
    create(app::ControllerKind::EthernetSlot);
    gui::Subsystems subsystems(ctx(), window());
    ASSERT_TRUE(load());
    QString procedure;
    QString firstPort;
    // The hook receives the dialog the menu opens modally and records its procedure text and first
    // port before it would close.
    onModal = [&](QDialog &dialog) {
        auto *w = qobject_cast<UpdateFirmwareWindow *>(&dialog);
        ASSERT_NE(w, nullptr);
        procedure = w->Label3()->text();
        firstPort = w->cmbCom()->itemText(0);
    };
    rigwell::testing::triggerMenu(window(), QStringLiteral("mnuUpdateFirmware"));
    // The recorded calls show that the window ran modally under the name frmUpdateFirmware.
    EXPECT_TRUE(calls.contains(QStringLiteral("modal frmUpdateFirmware")));
    EXPECT_EQ(procedure, maintenance::procedureText());
    EXPECT_EQ(firstPort, QStringLiteral("UDP"));
    // The status line must not report the window as not available.
    EXPECT_FALSE(ctx().status.text().contains(QStringLiteral("not available")));
}
