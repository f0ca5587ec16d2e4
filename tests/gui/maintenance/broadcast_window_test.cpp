// frmBroadCast opened from the maintenance window's Search IP button, against two fake controller
// OSes on 127.0.0.1 and 127.0.0.10. The search broadcasts to 127.255.255.255, Linux loopback's
// broadcast address, on which both fakes listen; each answers from its own address. The dialog is
// shown through the window's modal runner, which the tests replace so nothing blocks.
#include "gui/maintenance/broadcast_window.h"
#include "gui/maintenance/update_firmware_window.h"

#include "fake_controller/fake_os_broadcast.h"
#include "fake_controller/fake_os_server.h"
#include "fake_controller/fake_os_state.h"
#include "core/platform/ip_address.h"
#include "support/core_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <functional>

using namespace rigwell;
using gui::maintenance::BroadcastWindow;
using gui::maintenance::UpdateFirmwareWindow;
using platform::MessageIcon;

namespace {

struct FakeController
{
    FakeController(const char *address, const char *alias, const char *mac)
    {
        os.ip = QLatin1String(address);
        os.alias = QLatin1String(alias);
        os.mac = QLatin1String(mac);
    }
    bool listen(quint16 port)
    {
        return server.listenUdp(QHostAddress(os.ip), port) && ear.listen(server.udpPort());
    }

    fake::FakeOsState os;
    fake::FakeOsServer server{os};
    fake::FakeOsBroadcast ear{server};
};

class BroadcastDialog : public ::testing::Test
{
protected:
    BroadcastDialog()
    {
        f.core->language.ReCoverEnglishINI();
        f.core->language.bindRememberedLanguage();
        f.core->abort.setDefaultLimitMs(3000);
    }

    // The maintenance window aimed at the fakes; `searchPort` is the search's local port.
    void open(quint16 searchPort = 0)
    {
        ASSERT_TRUE(first.listen(0)) << qPrintable(first.server.errorString() + first.ear.errorString());
        ASSERT_TRUE(second.listen(first.server.udpPort()))
            << qPrintable(second.server.errorString() + second.ear.errorString());
        maintenance::LinkSettings settings;
        settings.localAddress = QHostAddress(QHostAddress::LocalHost);
        settings.localPort = 0;
        settings.remotePort = first.server.udpPort();
        settings.udpReplyMs = 250;
        settings.searchLocalPort = searchPort;
        settings.broadcastAddress = fake::FakeOsBroadcast::loopbackBroadcast();
        settings.setIpPauseMs = 10;
        w = std::make_unique<UpdateFirmwareWindow>(*f.core, settings);
        w->setRunModal([this](QDialog &dialog) {
            modalShown << dialog.objectName();
            auto *b = qobject_cast<BroadcastWindow *>(&dialog);
            ASSERT_NE(b, nullptr);
            dialog.show();
            if (inDialog)
                inDialog(*b);
            dialog.close();
        });
        w->show();
    }

    static QString cell(const BroadcastWindow &b, int row, int column)
    {
        const QTableWidgetItem *item = b.MSFlexGrid1()->item(row, column);
        return item ? item->text() : QString();
    }
    // The grid row that shows `ip`, 0 when none does.
    static int rowOf(const BroadcastWindow &b, const QString &ip)
    {
        for (int r = 1; r < b.MSFlexGrid1()->rowCount(); ++r) {
            if (cell(b, r, 1) == ip)
                return r;
        }
        return 0;
    }
    static QStringList rowTexts(const BroadcastWindow &b, int row)
    {
        QStringList texts;
        for (int c = 0; c < 6; ++c)
            texts << cell(b, row, c);
        return texts;
    }

    rigwell::testing::CoreFixture f;
    FakeController first{"127.0.0.1", "Tank", "00:0D:E0:00:00:01"};
    FakeController second{"127.0.0.10", "Pump", "00:0D:E0:00:00:10"};
    std::unique_ptr<UpdateFirmwareWindow> w;
    QStringList modalShown;
    std::function<void(BroadcastWindow &)> inDialog;
};

} // namespace

TEST_F(BroadcastDialog, ListsBothControllersAndConnectsTheWindowToTheChosenOne)
{
    open();
    bool gridFilled = false;
    inDialog = [&](BroadcastWindow &b) {
        EXPECT_EQ(b.windowTitle(), QStringLiteral("Search available IP on LAN"));
        EXPECT_EQ(rowTexts(b, 0), (QStringList{"No.", "IP", "Alias", "Mask", "GateWay", "Mac"}));
        ASSERT_EQ(b.MSFlexGrid1()->rowCount(), 3);
        const int a = rowOf(b, QStringLiteral("127.0.0.1"));
        const int p = rowOf(b, QStringLiteral("127.0.0.10"));
        ASSERT_TRUE(a && p);
        EXPECT_EQ(rowTexts(b, a), (QStringList{QString::number(a), "127.0.0.1", "Tank", "255.0.0.0",
                                                "127.0.0.254", "00:0D:E0:00:00:01"}));
        EXPECT_EQ(rowTexts(b, p), (QStringList{QString::number(p), "127.0.0.10", "Pump", "255.0.0.0",
                                                "127.0.0.254", "00:0D:E0:00:00:10"}));
        // The last row is chosen until the user clicks another.
        EXPECT_EQ(b.selectedRow(), 2);
        EXPECT_TRUE(b.cmdSearchAgain()->isEnabled());
        gridFilled = true;
        b.MSFlexGrid1()->setCurrentCell(p, 2);
        b.cmdConnect()->click();
    };
    w->cmdBroadcast()->click();
    ASSERT_TRUE(gridFilled);
    EXPECT_EQ(modalShown, QStringList{QStringLiteral("frmBroadCast")});
    EXPECT_TRUE(f.prompter.prompts().isEmpty()) << qPrintable(f.prompter.messageTexts().join(u'|'));

    // The window is connected to 127.0.0.10 and shows its files; the other controller heard the
    // search only.
    EXPECT_TRUE(w->isConnected());
    EXPECT_FALSE(w->cmdConnect()->isEnabled());
    EXPECT_TRUE(w->cmdDisconnect()->isEnabled());
    EXPECT_EQ(w->txtConnIP()->text(), QStringLiteral("127.0.0.10"));
    EXPECT_EQ(w->txtConnIP()->palette().color(QPalette::Text), UpdateFirmwareWindow::textColour());
    const QList<QByteArray> searched = {"ip", "alias", "mask", "gateway", "mac"};
    EXPECT_EQ(second.os.commands, searched + QList<QByteArray>({"", "dir"}));
    EXPECT_EQ(first.os.commands, searched);
    // Its commands go to the controller, never to the broadcast address.
    w->cmdGetIP()->click();
    EXPECT_EQ(w->txtIP()->text(), QStringLiteral("127.0.0.10"));
    EXPECT_EQ(first.os.commands, searched);
}

TEST_F(BroadcastDialog, SetIpReachesOnlyTheChosenControllerAndTheRowShowsTheNewAddress)
{
    open();
    inDialog = [&](BroadcastWindow &b) {
        const int a = rowOf(b, QStringLiteral("127.0.0.1"));
        ASSERT_NE(a, 0);
        b.MSFlexGrid1()->setCurrentCell(a, 1);
        first.os.commands.clear();
        second.os.commands.clear();
        f.prompter.queueInput(QStringLiteral("127.0.0.20"));
        b.cmdShowSetIP()->click();
        EXPECT_EQ(cell(b, a, 1), QStringLiteral("127.0.0.20"));
    };
    w->cmdBroadcast()->click();
    ASSERT_EQ(f.prompter.prompts().size(), 1) << qPrintable(f.prompter.messageTexts().join(u'|'));
    const auto &input = f.prompter.prompts()[0];
    EXPECT_EQ(input.title, QStringLiteral("Set IP"));
    EXPECT_EQ(input.text, QStringLiteral("Old IP = 127.0.0.1\nInput new IP"));
    EXPECT_EQ(input.defaultText, QString());
    const QList<QByteArray> sent = {"ip 127.0.0.20 /00:00:01", "reset"};
    EXPECT_EQ(first.os.commands, sent);
    EXPECT_EQ(second.os.commands, sent);
    EXPECT_EQ(first.os.ip, QStringLiteral("127.0.0.20"));
    EXPECT_EQ(second.os.ip, QStringLiteral("127.0.0.10"));
    EXPECT_FALSE(w->isConnected());
}

// No controller answered the set-IP; the row keeps the old address and a line says the
// controller may have taken the new one (it was said to keep its address before).
TEST_F(BroadcastDialog, SetIpThatNoControllerConfirmsKeepsTheOldAddress)
{
    open();
    second.os.scripted.insert("ip 127.0.0.20 /00:00:10", {});
    inDialog = [&](BroadcastWindow &b) {
        const int row = rowOf(b, QStringLiteral("127.0.0.10"));
        ASSERT_NE(row, 0);
        b.MSFlexGrid1()->setCurrentCell(row, 1);
        f.prompter.queueInput(QStringLiteral("127.0.0.20"));
        b.cmdShowSetIP()->click();
        EXPECT_EQ(cell(b, row, 1), QStringLiteral("127.0.0.10"));
        EXPECT_EQ(b.devices().at(row - 1).IP, QStringLiteral("127.0.0.10"));
    };
    w->cmdBroadcast()->click();
    ASSERT_EQ(f.prompter.prompts().size(), 2) << qPrintable(f.prompter.messageTexts().join(u'|'));
    EXPECT_EQ(f.prompter.prompts()[1].text, QStringLiteral("No answer to the new IP address 127.0.0.20; the controller "
                                                           "127.0.0.10 may have taken 127.0.0.20: search again. No "
                                                           "reset was sent."));
    EXPECT_FALSE(second.os.commands.contains("reset"));
}

TEST_F(BroadcastDialog, RowWithoutACompleteMacRefusesSetIp)
{
    second.os.mac = QStringLiteral("00:0D");   // shows "N/A"
    open();
    QString macShown;
    inDialog = [&](BroadcastWindow &b) {
        const int p = rowOf(b, QStringLiteral("127.0.0.10"));
        ASSERT_NE(p, 0);
        macShown = cell(b, p, 5);
        b.MSFlexGrid1()->setCurrentCell(p, 1);
        first.os.commands.clear();
        second.os.commands.clear();
        b.cmdShowSetIP()->click();
    };
    w->cmdBroadcast()->click();
    EXPECT_EQ(macShown, QStringLiteral("N/A"));
    ASSERT_EQ(f.prompter.prompts().size(), 1);
    const auto &box = f.prompter.prompts()[0];
    EXPECT_EQ(box.kind, platform::ScriptedPrompter::Kind::Message);   // no input box
    EXPECT_EQ(box.title, QStringLiteral("Set IP"));
    EXPECT_TRUE(box.text.contains(QStringLiteral("MAC"))) << qPrintable(box.text);
    EXPECT_TRUE(first.os.commands.isEmpty());
    EXPECT_TRUE(second.os.commands.isEmpty());
}

// The chosen row's MAC is whole, but another controller answered with a MAC the search could
// not read: it may end alike and would take the new address too, so nothing is asked or sent.
TEST_F(BroadcastDialog, SetIpBesideARowWhoseMacWasNotReadIsRefused)
{
    second.os.mac = QStringLiteral("00:0D");   // shows "N/A"
    open();
    inDialog = [&](BroadcastWindow &b) {
        const int p = rowOf(b, QStringLiteral("127.0.0.1"));
        ASSERT_NE(p, 0);
        b.MSFlexGrid1()->setCurrentCell(p, 1);
        first.os.commands.clear();
        second.os.commands.clear();
        b.cmdShowSetIP()->click();
    };
    w->cmdBroadcast()->click();
    ASSERT_EQ(f.prompter.prompts().size(), 1);
    const auto &box = f.prompter.prompts()[0];
    EXPECT_EQ(box.kind, platform::ScriptedPrompter::Kind::Message);   // no input box
    EXPECT_EQ(box.title, QStringLiteral("Set IP"));
    EXPECT_TRUE(box.text.contains(QStringLiteral("127.0.0.10"))) << qPrintable(box.text);
    EXPECT_TRUE(box.text.contains(QStringLiteral("could not be read"))) << qPrintable(box.text);
    EXPECT_TRUE(first.os.commands.isEmpty());
    EXPECT_TRUE(second.os.commands.isEmpty());
    EXPECT_EQ(first.os.ip, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(second.os.ip, QStringLiteral("127.0.0.10"));
}

TEST_F(BroadcastDialog, PortInUseIsReportedInsteadOfAnEmptyList)
{
    QUdpSocket holder;
    ASSERT_TRUE(holder.bind(QHostAddress(QHostAddress::LocalHost), 0));
    open(holder.localPort());
    int rows = -1;
    inDialog = [&](BroadcastWindow &b) {
        rows = b.MSFlexGrid1()->rowCount();
        EXPECT_TRUE(b.cmdSearchAgain()->isEnabled());
        // Connect and IP Setting have no row to work on.
        b.cmdShowSetIP()->click();
        b.cmdConnect()->click();
    };
    w->cmdBroadcast()->click();
    EXPECT_EQ(rows, 1);   // the header alone, no "N/A" row
    ASSERT_EQ(f.prompter.prompts().size(), 1);
    EXPECT_EQ(f.prompter.prompts()[0].icon, MessageIcon::Critical);
    EXPECT_EQ(f.prompter.prompts()[0].title, QStringLiteral("Search IP"));
    EXPECT_TRUE(f.prompter.prompts()[0].text.contains(QString::number(holder.localPort())));
    EXPECT_TRUE(first.os.commands.isEmpty());
    EXPECT_FALSE(w->isConnected());
}

TEST_F(BroadcastDialog, FailedConnectByDoubleClickSaysSoAndLeavesTheWindowDisconnected)
{
    open();
    inDialog = [&](BroadcastWindow &b) {
        const int p = rowOf(b, QStringLiteral("127.0.0.10"));
        ASSERT_NE(p, 0);
        // The controller left initial mode after the search.
        second.os.scripted.insert(QByteArray(), {QByteArrayLiteral("\r\nbusy")});
        b.MSFlexGrid1_DblClick(p);
        EXPECT_FALSE(b.isVisible());
    };
    w->cmdBroadcast()->click();
    EXPECT_EQ(f.prompter.messageTexts(),
              (QStringList{QStringLiteral("Connect error! Please ensure the controller is under initial mode."),
                           QStringLiteral("Connect error! Please make sure the controller is under initial mode.")}));
    EXPECT_FALSE(w->isConnected());
    EXPECT_TRUE(w->cmdConnect()->isEnabled());
}

TEST_F(BroadcastDialog, SetIpRefusesWhenAnotherListedMacEndsAlike)
{
    second.os.mac = QStringLiteral("02:00:00:00:00:01");   // the same last three groups as the first
    open();
    inDialog = [&](BroadcastWindow &b) {
        ASSERT_EQ(b.MSFlexGrid1()->rowCount(), 3);
        first.os.commands.clear();
        second.os.commands.clear();
        for (int row : {1, 2}) {
            b.MSFlexGrid1()->setCurrentCell(row, 1);
            f.prompter.queueInput(QStringLiteral("127.0.0.20"));
            b.cmdShowSetIP()->click();
        }
        QTest::qWait(300);
    };
    w->cmdBroadcast()->click();
    const auto &prompts = f.prompter.prompts();
    ASSERT_EQ(prompts.size(), 2) << qPrintable(f.prompter.messageTexts().join(u'|'));
    for (const auto &box : prompts) {
        EXPECT_EQ(box.kind, platform::ScriptedPrompter::Kind::Message);   // no input box
        EXPECT_EQ(box.title, QStringLiteral("Set IP"));
        EXPECT_TRUE(box.text.contains(QStringLiteral("127.0.0.1 ")) && box.text.contains(QStringLiteral("127.0.0.10 ")))
            << qPrintable(box.text);
    }
    EXPECT_TRUE(first.os.commands.isEmpty());
    EXPECT_TRUE(second.os.commands.isEmpty());
    EXPECT_EQ(first.os.ip, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(second.os.ip, QStringLiteral("127.0.0.10"));
}

TEST_F(BroadcastDialog, NewIpBoxTakesOnlyAControllerAddress)
{
    open();
    const char *const refused[] = {"127.0.0.020", "127.000.0.20", "127.20", "0x7f.0.0.20",
                                   "255.255.255.255", "0.0.0.0", "224.0.0.20", "1.2.3.4 /00:00:10"};
    int row = 0;
    inDialog = [&](BroadcastWindow &b) {
        row = rowOf(b, QStringLiteral("127.0.0.1"));
        ASSERT_NE(row, 0);
        b.MSFlexGrid1()->setCurrentCell(row, 1);
        first.os.commands.clear();
        second.os.commands.clear();
        for (const char *text : refused) {
            f.prompter.queueInput(QLatin1String(text));
            b.cmdShowSetIP()->click();
        }
        QTest::qWait(300);
        EXPECT_TRUE(first.os.commands.isEmpty());
        EXPECT_EQ(cell(b, row, 1), QStringLiteral("127.0.0.1"));
        // A good one goes out as it was read.
        f.prompter.queueInput(QStringLiteral(" 127.0.0.20 "));
        b.cmdShowSetIP()->click();
        EXPECT_EQ(cell(b, row, 1), QStringLiteral("127.0.0.20"));
    };
    w->cmdBroadcast()->click();
    QStringList refusals;
    for (const auto &p : f.prompter.prompts()) {
        if (p.kind == platform::ScriptedPrompter::Kind::Message)
            refusals << p.text;
    }
    ASSERT_EQ(refusals.size(), int(std::size(refused)));
    for (int i = 0; i < refusals.size(); ++i)
        EXPECT_EQ(refusals[i], platform::refusedAddressText(QStringLiteral("New IP"), QLatin1String(refused[i])));
    EXPECT_EQ(first.os.commands, (QList<QByteArray>{"ip 127.0.0.20 /00:00:01", "reset"}));
    EXPECT_EQ(first.os.ip, QStringLiteral("127.0.0.20"));
}

TEST_F(BroadcastDialog, ClosingTheMaintenanceWindowMidSearchSendsNothingMore)
{
    open();
    QObject::connect(&first.os, &fake::FakeOsState::commandReceived, w.get(), [&](const QByteArray &line) {
        if (line == "mask")
            w->close();
    });
    bool shown = false;
    inDialog = [&](BroadcastWindow &) { shown = true; };
    w->cmdBroadcast()->click();
    QTest::qWait(500);
    EXPECT_EQ(first.os.commands, (QList<QByteArray>{"ip", "alias", "mask"}));
    EXPECT_EQ(second.os.commands, (QList<QByteArray>{"ip", "alias", "mask"}));
    EXPECT_TRUE(f.prompter.prompts().isEmpty()) << qPrintable(f.prompter.messageTexts().join(u'|'));
    EXPECT_FALSE(shown);   // the list of a closed window is not shown
}

// The window follows its controller: IP Setting of the controller it is connected to moves its
// link to the new address once the controller took it; a set-IP of another controller leaves it.
TEST_F(BroadcastDialog, SetIpOfTheConnectedControllerMovesTheWindowsLink)
{
    open();
    inDialog = [&](BroadcastWindow &b) {
        const int p = rowOf(b, QStringLiteral("127.0.0.10"));
        ASSERT_NE(p, 0);
        b.MSFlexGrid1()->setCurrentCell(p, 1);
        b.cmdConnect()->click();
    };
    w->cmdBroadcast()->click();
    ASSERT_TRUE(w->isConnected());

    const auto setIp = [&](const char *from, const char *to) {
        inDialog = [&, from, to](BroadcastWindow &b) {
            const int row = rowOf(b, QLatin1String(from));
            ASSERT_NE(row, 0);
            b.MSFlexGrid1()->setCurrentCell(row, 1);
            f.prompter.queueInput(QLatin1String(to));
            b.cmdShowSetIP()->click();
        };
        w->cmdBroadcast()->click();
    };
    setIp("127.0.0.1", "127.0.0.21");   // another controller: the link stays where it was
    EXPECT_TRUE(w->isConnected());
    EXPECT_EQ(w->txtConnIP()->text(), QStringLiteral("127.0.0.10"));

    setIp("127.0.0.10", "127.0.0.20");
    EXPECT_TRUE(f.prompter.messageTexts().isEmpty()) << qPrintable(f.prompter.messageTexts().join(u'|'));
    EXPECT_TRUE(w->isConnected());
    EXPECT_EQ(w->txtConnIP()->text(), QStringLiteral("127.0.0.20"));
    second.os.commands.clear();
    w->cmdGetIP()->click();
    EXPECT_EQ(w->txtIP()->text(), QStringLiteral("127.0.0.20"));
    EXPECT_EQ(second.os.commands.value(0), QByteArray("ip"));
}

// The dialog closed (Escape) after the controller took a new address but before "reset" went out:
// the controller stays where it is, the window stays with it, and a line says what was done.
TEST_F(BroadcastDialog, DialogClosedBeforeTheResetLeavesTheWindowWithTheController)
{
    open();
    inDialog = [&](BroadcastWindow &b) {
        const int p = rowOf(b, QStringLiteral("127.0.0.10"));
        ASSERT_NE(p, 0);
        b.MSFlexGrid1()->setCurrentCell(p, 1);
        b.cmdConnect()->click();
    };
    w->cmdBroadcast()->click();
    ASSERT_TRUE(w->isConnected());
    QObject::connect(&second.os, &fake::FakeOsState::commandReceived, w.get(), [&](const QByteArray &line) {
        if (line.startsWith("ip 127.0.0.20"))
            QTimer::singleShot(100, w.get(), [&] {
                if (QDialog *dialog = w->findChild<BroadcastWindow *>())
                    dialog->reject();
            });
    });
    inDialog = [&](BroadcastWindow &b) {
        const int row = rowOf(b, QStringLiteral("127.0.0.10"));
        ASSERT_NE(row, 0);
        b.MSFlexGrid1()->setCurrentCell(row, 1);
        f.prompter.queueInput(QStringLiteral("127.0.0.20"));
        b.cmdShowSetIP()->click();
    };
    w->cmdBroadcast()->click();
    QTest::qWait(100);
    EXPECT_FALSE(second.os.commands.contains("reset"));
    EXPECT_TRUE(w->isConnected());
    EXPECT_EQ(w->txtConnIP()->text(), QStringLiteral("127.0.0.10"));
    ASSERT_FALSE(f.prompter.messageTexts().isEmpty());
    EXPECT_TRUE(f.prompter.messageTexts().last().contains(QStringLiteral("took the new IP address 127.0.0.20")))
        << qPrintable(f.prompter.messageTexts().join(u'|'));
    // The window's link still reaches it.
    w->cmdGetIP()->click();
    EXPECT_EQ(w->txtIP()->text(), QStringLiteral("127.0.0.20"));   // taken, applied at its next restart
}

// Two IP Settings of the connected controller in one dialog: the window follows to the last
// address, and the boxes read from it before are emptied.
TEST_F(BroadcastDialog, TwoSetIpsInOneDialogAreFollowedToTheLastAddress)
{
    open();
    inDialog = [&](BroadcastWindow &b) {
        const int p = rowOf(b, QStringLiteral("127.0.0.10"));
        ASSERT_NE(p, 0);
        b.MSFlexGrid1()->setCurrentCell(p, 1);
        b.cmdConnect()->click();
    };
    w->cmdBroadcast()->click();
    ASSERT_TRUE(w->isConnected());
    w->cmdGetIP()->click();
    ASSERT_EQ(w->txtIP()->text(), QStringLiteral("127.0.0.10"));
    inDialog = [&](BroadcastWindow &b) {
        for (const auto &move : {std::pair{"127.0.0.10", "127.0.0.20"}, std::pair{"127.0.0.20", "127.0.0.21"}}) {
            const int row = rowOf(b, QLatin1String(move.first));
            ASSERT_NE(row, 0) << move.first;
            b.MSFlexGrid1()->setCurrentCell(row, 1);
            const QHostAddress to(QLatin1String(move.second));
            f.prompter.queueInput(QLatin1String(move.second));
            b.cmdShowSetIP()->click();
            // The controller answers on its new address once it has restarted.
            QTest::qWaitFor([&] { return second.server.udpAddress() == to; }, 3000);
        }
    };
    w->cmdBroadcast()->click();
    EXPECT_TRUE(f.prompter.messageTexts().isEmpty()) << qPrintable(f.prompter.messageTexts().join(u'|'));
    EXPECT_TRUE(w->isConnected());
    EXPECT_EQ(w->txtConnIP()->text(), QStringLiteral("127.0.0.21"));
    for (QLineEdit *box : {w->txtIP(), w->txtMask(), w->txtGate(), w->txtIP2(), w->txtMask2(), w->txtGate2()})
        EXPECT_TRUE(box->text().isEmpty()) << qPrintable(box->objectName());
    w->cmdGetIP()->click();
    EXPECT_EQ(w->txtIP()->text(), QStringLiteral("127.0.0.21"));
}

// A controller whose "ip" answer was lost is still listed, and no set-IP gives its address away.
TEST_F(BroadcastDialog, ControllerWhoseIpAnswerWasLostIsListedAndKeepsItsAddress)
{
    second.os.lostAnswers.insert("ip", 1);
    open();
    inDialog = [&](BroadcastWindow &b) {
        EXPECT_NE(rowOf(b, QStringLiteral("127.0.0.10 (ip not read)")), 0);
        const int row = rowOf(b, QStringLiteral("127.0.0.1"));
        ASSERT_NE(row, 0);
        b.MSFlexGrid1()->setCurrentCell(row, 1);
        first.os.commands.clear();
        second.os.commands.clear();
        f.prompter.queueInput(QStringLiteral("127.0.0.10"));
        b.cmdShowSetIP()->click();
    };
    w->cmdBroadcast()->click();
    ASSERT_EQ(f.prompter.prompts().size(), 2) << qPrintable(f.prompter.messageTexts().join(u'|'));
    EXPECT_TRUE(f.prompter.prompts()[1].text.contains(QStringLiteral("127.0.0.10 (MAC 00:0D:E0:00:00:10)")))
        << qPrintable(f.prompter.prompts()[1].text);
    EXPECT_TRUE(first.os.commands.isEmpty());
    EXPECT_TRUE(second.os.commands.isEmpty());
    EXPECT_EQ(first.os.ip, QStringLiteral("127.0.0.1"));
}

// Another controller's values never stay in the boxes: Disconnect empties them.
TEST_F(BroadcastDialog, DisconnectEmptiesTheBoxesOfTheController)
{
    open();
    inDialog = [&](BroadcastWindow &b) {
        const int p = rowOf(b, QStringLiteral("127.0.0.10"));
        ASSERT_NE(p, 0);
        b.MSFlexGrid1()->setCurrentCell(p, 1);
        b.cmdConnect()->click();
    };
    w->cmdBroadcast()->click();
    ASSERT_TRUE(w->isConnected());
    w->cmdGetIP()->click();
    w->cmdGetDate()->click();
    ASSERT_FALSE(w->txtIP()->text().isEmpty());
    w->cmdDisconnect()->click();
    for (QLineEdit *box : {w->txtIP(), w->txtMask(), w->txtGate(), w->txtIP2(), w->txtMask2(), w->txtGate2()})
        EXPECT_TRUE(box->text().isEmpty()) << qPrintable(box->objectName());
    EXPECT_TRUE(w->lbDate()->text().isEmpty());
    // Connected to the other one from the list: its boxes start empty, and Save has nothing to send.
    inDialog = [&](BroadcastWindow &b) {
        const int a = rowOf(b, QStringLiteral("127.0.0.1"));
        ASSERT_NE(a, 0);
        b.MSFlexGrid1()->setCurrentCell(a, 1);
        b.cmdConnect()->click();
    };
    w->txtIP()->setText(QStringLiteral("127.0.0.10"));   // typed while disconnected
    w->cmdBroadcast()->click();
    ASSERT_TRUE(w->isConnected());
    EXPECT_TRUE(w->txtIP()->text().isEmpty());
}

// Before a command that changes the controller, the window checks that the one answering at its
// address is still the one the search listed (by MAC): another one there, or no answer, and
// nothing is sent.
TEST_F(BroadcastDialog, NoChangeGoesToAnotherControllerAtTheListedAddress)
{
    open();
    inDialog = [&](BroadcastWindow &b) {
        const int p = rowOf(b, QStringLiteral("127.0.0.10"));
        ASSERT_NE(p, 0);
        b.MSFlexGrid1()->setCurrentCell(p, 1);
        b.cmdConnect()->click();
    };
    w->cmdBroadcast()->click();
    ASSERT_TRUE(w->isConnected());

    const struct
    {
        const char *name;
        std::function<void()> disturb;
        const char *said;
    } cases[] = {
        {"another controller", [&] { second.os.mac = QStringLiteral("00:0D:E0:00:00:99"); }, "is not the one the search listed"},
        {"no answer", [&] { second.os.scripted.insert("mac", {}); }, "did not answer \"mac\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.disturb();
        second.os.commands.clear();
        f.prompter.queueAnswer(platform::MessageAnswer::Yes);
        w->cmdEraseDisk()->click();
        w->cmdSetDate()->click();
        EXPECT_EQ(second.os.commands, (QList<QByteArray>{"mac", "mac"}));
        ASSERT_FALSE(f.prompter.messageTexts().isEmpty());
        EXPECT_TRUE(f.prompter.messageTexts().last().contains(QLatin1String(c.said)))
            << qPrintable(f.prompter.messageTexts().last());
        second.os.mac = QStringLiteral("00:0D:E0:00:00:10");
        second.os.scripted.clear();
    }
    // The listed controller again: the erase goes out.
    second.os.commands.clear();
    f.prompter.queueAnswer(platform::MessageAnswer::Yes);
    w->cmdEraseDisk()->click();
    EXPECT_EQ(second.os.commands, (QList<QByteArray>{"mac", "del /y", "dir"}));
}
