// The exports on the running window: they write the frame's caption, address and version boxes
// and the tables' headers as the window shows them.
#include "support/writable_state.h"
#include "core/files/mapping_export.h"
#include "gui/app/controller_frame.h"
#include "gui/subsystems/subsystems.h"
#include "main_window_fixture.h"

#include <QLineEdit>
#include <QLocale>

using namespace rigwell;
using rigwell::testing::MainWindowFixture;

namespace {

class MappingExportWindowTest : public MainWindowFixture
{
};

} // namespace

TEST_F(MappingExportWindowTest, ReportTakesTheFrameTextsAndTheShownHeaders)
{
    writeFile(QStringLiteral("Language/Test.ini"), "[SystemSettings]\r\nAddress=Adresse\r\nValue=Wert\r\n");
    writeFile(QStringLiteral("config.ini"), "[language]\r\nlanguage=Test\r\n");
    create(app::ControllerKind::EthernetSlot);
    gui::Subsystems subsystems(ctx(), window());
    ASSERT_TRUE(load());

    auto &s = rigwell::testing::writable(ctx());
    s.TotalSlot = 4;
    s.ModuleName[0] = QStringLiteral("3552");
    s.SlotPresent[0] = true;
    gui::ControllerFrame &frame = window().controllerFrame();
    frame.txtIP()->setText(QStringLiteral("10.1.2.3"));
    // The report names the controller by the address its Connect read, not by the box.
    s.ConnectedAddress = platform::IpAddress::fromIPv4(0x0A010203); // 10.1.2.3
    ctx().session.ModbusLibVersionText = QStringLiteral("v1.7.6 [Aug 28 2024]"); // as a controller's reply stores it
    emit ctx().events.controllerCaptionShown(QStringLiteral("Q-3431  NetID=1"));
    EXPECT_EQ(ctx().session.IPText, QStringLiteral("10.1.2.3"));

    ASSERT_TRUE(subsystems.mappingExport().ExportMappingText(path(QStringLiteral("MyProject.txt"))));
    const QString report = QString::fromUtf8(readFile(QStringLiteral("MyProject.txt")));
    EXPECT_TRUE(report.startsWith(QStringLiteral("Address reference mapping of Modbus TCP\r\nQ-3431  NetID=1\r\n"
                                                 "Q-3552(Slot0) + \r\n\r\nIP address: 10.1.2.3\r\n\r\n"
                                                 "Modbus firmware version: v1.7.6 [Aug 28 2024]\r\n")))
        << report.left(300).toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("[DI mapping]  (1xxxx)\r\nAdresse         Module          Slot  ")));
    EXPECT_TRUE(report.contains(QStringLiteral("Channel         Wert            Comment")));

    // A disconnect empties the version and its box; the next export follows it.
    subsystems.ethernetLink().cmdDisconnect_Click();
    EXPECT_TRUE(frame.txtModbusLibVersion()->text().isEmpty());
    const auto doc = subsystems.mappingExport().jsonText();
    EXPECT_NE(doc.find("\"modbus_lib_version\": \"\""), std::string::npos);
}
