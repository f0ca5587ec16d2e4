// Nothing of one controller or file reaches the next: a Connect starts from an empty state and a
// load replaces it whole, so what is saved after the second equals, byte for byte (the Version line
// aside), what is saved after the second alone.

#include "support/writable_state.h"
#include "core/files/mapping_export.h"
#include "core/files/settings_file.h"
#include "core/files/settings_file_writer.h"
#include "core/io_tables/io_tables.h"
#include "core/link_ethernet/ethernet_link.h"
#include "core/link_ethernet/modbus_tcp_link.h"
#include "core/link_serial/serial_readout.h"
#include "core/mapping/address_mapping.h"

#include "fake_controller/fake_console_server.h"
#include "fake_controller/fake_settings_server.h"
#include "link_test_support.h"
#include "support/core_fixture.h"
#include "support/file_bytes.h"
#include "support/golden_settings.h"
#include "support/serial_rig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

using namespace rigwell;
using namespace rigwell::link_ethernet;
using namespace rigwell::link_ethernet::testing;

namespace {

using rigwell::testing::readFile;
using rigwell::testing::writeFile;

QByteArray golden(const QString &name)
{
    return rigwell::testing::goldenSettings(name);
}

// What File > Save writes now, without its Version line; the error when nothing was written.
QByteArray savedNow(CoreContext &core, const QString &folder)
{
    const QString out = QDir(folder).filePath(QStringLiteral("saved/next.ini"));
    QDir().mkpath(QFileInfo(out).absolutePath());
    QFile::remove(out);
    files::SettingsFileWriter writer(core);
    if (!writer.saveSettings(out))
        return "<not saved: " + writer.lastError().toUtf8() + '>';
    return rigwell::testing::withoutVersionLine(readFile(out));
}

const QStringList &kSlotFiles = rigwell::testing::kGoldenSlotFiles;

// Two controllers that differ in every part a save writes.
void controllerA(FakeEthernetController &fake)
{
    fake.fillEveryReplyForm();
    fake.controller.setVersions({176, 176});
}

void controllerB(FakeEthernetController &fake)
{
    fake.controller.setUnitId(4);
    fake.controller.setVersions({165, 155});
    std::vector<fake::FakeSlot> slotList(2);
    slotList[0].model = QStringLiteral("3524");
    slotList[1].model = QStringLiteral("34054");
    fake.controller.setSlots(slotList);
    fake.console.consoleSlots[1].rangeCodes[3] = 0;
    fake.console.consoleSlots[4].aiOffsets[2] = 0;
    fake.console.alias = QStringLiteral("press-b");
    fake.console.osVersion = QStringLiteral("Kelvix 2.4.0");
    fake.console.filterCount = 2;
}

// A slot controller's window as the application has it, on the fake controller: Connect over
// the console and port 502, the address map over Modbus TCP, File > Load Settings and Save.
struct Rig
{
    explicit Rig(void (*controller)(FakeEthernetController &) = controllerA)
    {
        core.language.ReCoverEnglishINI();
        core.abort.setDefaultLimitMs(10000);
        core.session.ControllerType = state::kTypeSlotController;
        core.session.IPText = QStringLiteral("127.0.0.1");
        tcp.followConsole(link.wsk3500());
        tcp.setModbusPort(fake.settingsServer.port());
        core.operations.RebuildAddressMapping.set(&tables, [this] { mapping.RebuildAddressMapping(); });
        controller(fake);
        QObject::connect(&link.handshake(), &ControllerHandshake::finished,
                         [this](HandshakeEnd end) { ends << end; });
    }
    ~Rig() { core.operations.RebuildAddressMapping.clear(&tables); }

    void connect()
    {
        ends.clear();
        // Typed into the box as the user does: a loaded file shows its own controller's address.
        core.session.IPText = QStringLiteral("127.0.0.1");
        link.cmdConnect_Click();
        ASSERT_TRUE(waitUntil([&] { return !ends.isEmpty(); }, 60000));
        ASSERT_EQ(ends, QList<HandshakeEnd>{HandshakeEnd::Released});
    }

    void load(const QByteArray &bytes)
    {
        const QString path = fixture.dir.filePath(QStringLiteral("MyProject/shown.ini"));
        writeFile(path, bytes);
        fixture.prompter.queueFile(path);
        settings.mnuFileLoad_Click();
        ASSERT_EQ(core.session.CommunicationMode, state::kModeOfflineFile);
    }

    QByteArray save() { return savedNow(core, fixture.dir.path()); }

    rigwell::testing::CoreFixture fixture;
    CoreContext &core = *fixture.core;
    FakeEthernetController fake;
    io_tables::IoTables tables;
    ModbusTcpLink tcp{core};
    mapping::AddressMapping mapping{core, tables, tcp};
    files::MappingExport exports{core, mapping};
    files::SettingsFile settings{core, tcp.watchdog(), exports};
    EthernetLink link{core, fake.ports()};
    QList<HandshakeEnd> ends;
};

QByteArray connectedAlone(void (*controller)(FakeEthernetController &))
{
    Rig alone(controller);
    alone.connect();
    return alone.save();
}

QByteArray loadedAlone(const QString &file)
{
    Rig alone;
    alone.load(golden(file));
    return alone.save();
}

// The serial controller's window on the fake behind a pty: Connect (the same button, which starts
// from an empty state) and the read-out over the mailbox, File > Load Settings and Save.
struct SerialConnectRig
{
    SerialConnectRig()
    {
        started = serial.start({.models = {QStringLiteral("3524"), QStringLiteral("34054"), QString(),
                                           QStringLiteral("3580")},
                                .versions = fake::FakeVersions{176, 176}});
        core.language.ReCoverEnglishINI();
        core.session.ControllerType = state::kTypeSlotController;
        core.session.MBRTUMode = true;
        core.operations.RebuildAddressMapping.set(&tables, [this] { mapping.RebuildAddressMapping(); });
    }
    ~SerialConnectRig()
    {
        core.operations.RebuildAddressMapping.clear(&tables);
        serial.stop();
    }

    void connect()
    {
        // What the box holds is the next Connect's input (a loaded file shows its own address):
        // the serial controller is named by the address typed.
        core.session.IPText = QStringLiteral("10.1.1.9");
        link.cmdConnect_Click();
        // The station search opens the port; a load before closed it.
        ASSERT_TRUE(core.mbRTU.IsLinkOpen() || core.mbRTU.OpenLink());
        ASSERT_TRUE(readout.QueryControllerInfoMBRTU(3)) << core.status.text().toStdString();
    }

    void load(const QByteArray &bytes)
    {
        const QString path = serial.fixture().dir.filePath(QStringLiteral("MyProject/shown.ini"));
        writeFile(path, bytes);
        serial.fixture().prompter.queueFile(path);
        settings.mnuFileLoad_Click();
        ASSERT_EQ(core.session.CommunicationMode, state::kModeOfflineFile);
    }

    QByteArray save() { return savedNow(core, serial.fixture().dir.path()); }

    FakeEthernetController fake;
    rigwell::testing::SerialRig serial{fake.console};
    bool started = false;
    CoreContext &core = serial.ctx;
    io_tables::IoTables tables;
    ModbusTcpLink tcp{core};
    mapping::AddressMapping mapping{core, tables, tcp};
    files::MappingExport exports{core, mapping};
    files::SettingsFile settings{core, tcp.watchdog(), exports};
    EthernetLink link{core, fake.ports()};
    link_serial::SerialReadout readout{core, serial.link};
};

} // namespace

TEST(CarryOverConnect, SerialConnectAfterAFileSavesWhatTheConnectAloneSaves)
{
    QByteArray expected;
    {
        SerialConnectRig alone;
        ASSERT_TRUE(alone.started) << alone.serial.errorString().toStdString();
        alone.connect();
        expected = alone.save();
        ASSERT_FALSE(expected.startsWith("<not saved"));
    }
    for (const QString &file : {QStringLiteral("digital_m176_io176.ini"), QStringLiteral("mixed_m165_io155.ini")}) {
        SCOPED_TRACE(file.toStdString());
        SerialConnectRig rig;
        ASSERT_TRUE(rig.started) << rig.serial.errorString().toStdString();
        rig.load(golden(file));
        rig.connect();
        EXPECT_EQ(rig.save().toStdString(), expected.toStdString());
    }
}

TEST(CarryOverConnect, ConnectAfterAFileSavesWhatTheConnectAloneSaves)
{
    const QByteArray expected = connectedAlone(controllerA);
    ASSERT_FALSE(expected.startsWith("<not saved"));
    for (const QString &file : kSlotFiles) {
        SCOPED_TRACE(file.toStdString());
        Rig rig;
        rig.load(golden(file));
        rig.connect();
        EXPECT_EQ(rig.save().toStdString(), expected.toStdString());
    }
}

TEST(CarryOverConnect, ConnectToAnotherControllerSavesWhatItAloneSaves)
{
    const QByteArray expected = connectedAlone(controllerB);
    Rig rig(controllerA);
    rig.connect();
    ASSERT_NE(rig.save(), expected);
    rig.link.cmdDisconnect_Click();
    controllerB(rig.fake);
    rig.connect();
    EXPECT_EQ(rig.save().toStdString(), expected.toStdString());
}

TEST(CarryOverConnect, LoadAfterAConnectSavesWhatTheFileAloneSaves)
{
    for (const QString &file : {QStringLiteral("digital_m176_io176.ini"), QStringLiteral("gates_m149_io154.ini"),
                                QStringLiteral("module_only_m165_io176.ini")}) {
        SCOPED_TRACE(file.toStdString());
        const QByteArray expected = loadedAlone(file);
        Rig rig;
        rig.connect();
        rig.load(golden(file));
        EXPECT_EQ(rig.save().toStdString(), expected.toStdString());
    }
}
