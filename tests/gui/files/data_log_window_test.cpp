// The Log menu and the toolbar's Log button in the real window: on the fake controller the
// monitored values go into the log file; the check mark, the Log picture and the "Open Log"
// entry follow logging; resetting the monitoring controls ends it.
#include "core/files/data_log.h"
#include "gui/app/main_menus.h"
#include "gui/app/main_toolbar.h"
#include "gui/monitor/io_tables_view.h"

#include "fake_window_fixture.h"
#include "link_test_support.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QToolButton>
#include <QTreeView>

using namespace rigwell;
using io_tables::IoTable;
using gui::MainToolbar;
using rigwell::link_ethernet::testing::waitUntil;

namespace {

// Generous: the reads repeat every second and the machine may be loaded.
constexpr int kWaitMs = 15000;

class DataLogWindowTest : public rigwell::testing::FakeWindowFixture
{
protected:
    void SetUp() override
    {
        // DI 16, DO 16 and the reset coil, AI 8 and the update times, AO 8.
        ASSERT_TRUE(fake.controller.setSlotModels({"3546", "3556", "34017", "34028U"}));
        for (int i = 0; i < 16; ++i)
            fake.controller.setDiscreteInput(i, i % 3 == 0);
        openWindow(app::ControllerKind::EthernetSlot);
        ASSERT_TRUE(QDir(folder()).mkpath(QStringLiteral("log")));
    }

    QAction *logItem() { return window().menus().mnuDatalogStart(); }
    QAction *openLogEntry() { return rigwell::testing::buttonMenuEntry(window(), MainToolbar::kLog, "OpenLog"); }
    int logPicture() { return window().toolbar().picture(MainToolbar::kLog); }
    files::DataLog &dataLog() { return subsystems->dataLog(); }
    QString todaysLog() { return path(QStringLiteral("log/20260102.txt")); }

    QStringList logLines()
    {
        QFile file(todaysLog());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
        lines.removeLast();
        return lines;
    }
    // Lines after the last column line.
    int dataLineCount()
    {
        int count = 0;
        for (const QString &line : logLines())
            count = line.startsWith(QStringLiteral("     Time, sampling,")) ? 0 : count + 1;
        return count;
    }
};

QList<int> commas(const QString &line)
{
    QList<int> at;
    for (int i = 0; i < line.size(); ++i)
        if (line[i] == u',')
            at << i;
    return at;
}

} // namespace

TEST_F(DataLogWindowTest, LogButtonLogsTheMonitoredValuesUntilTheMonitoringControlsAreReset)
{
    ASSERT_TRUE(connectToFake(kWaitMs));
    // A heading as the window shows it goes into the header.
    table(IoTable::DI)->model()->setHeaderData(0, Qt::Horizontal, QStringLiteral("Adr."));
    rigwell::testing::triggerMenu(window(), QStringLiteral("mnuTimerEnable"));

    window().toolbar().button(MainToolbar::kLog)->click();
    ASSERT_TRUE(dataLog().isLogging()) << ctx().status.text().toStdString();
    EXPECT_TRUE(logItem()->isChecked());
    EXPECT_EQ(logPicture(), MainToolbar::kPictureLogOn);
    ASSERT_NE(openLogEntry(), nullptr);
    EXPECT_FALSE(openLogEntry()->isEnabled());

    ASSERT_TRUE(waitUntil([&] { return dataLineCount() >= 2; }, kWaitMs));
    const QStringList lines = logLines();
    ASSERT_GE(lines.size(), 8);
    EXPECT_EQ(lines[3], QStringLiteral("IP address: 127.0.0.1")); // as the address box shows it
    const qsizetype heading = lines.indexOf(QStringLiteral("[DI mapping]  (1xxxx)")) + 1;
    ASSERT_GT(heading, 0);
    EXPECT_TRUE(lines[heading].startsWith(QStringLiteral("Adr.            Module          "))) << lines[heading].toStdString();
    const QString &columnLine = lines[lines.size() - 3];
    ASSERT_TRUE(columnLine.startsWith(QStringLiteral("     Time, sampling,")));
    EXPECT_EQ(commas(columnLine), commas(lines.last()));
    // The first DI inputs as the fake serves them: 1, 0, 0, 1.
    EXPECT_EQ(lines.last().mid(20, 24), QStringLiteral("    1,    0,    0,    1,"));

    // Freeze state shown again (as a refresh does): the controls are reset and logging ends.
    window().EnableMonitorUI(true);
    EXPECT_FALSE(dataLog().isLogging());
    EXPECT_FALSE(logItem()->isChecked());
    EXPECT_EQ(logPicture(), MainToolbar::kPictureLogOff);
    EXPECT_TRUE(openLogEntry()->isEnabled());
    EXPECT_EQ(ctx().session.LogSampleCount, 0);

    // The menu item starts it again and the button stops it; each start keeps the earlier log.
    rigwell::testing::triggerMenu(window(), QStringLiteral("mnuDatalogStart"));
    EXPECT_TRUE(dataLog().isLogging());
    EXPECT_TRUE(logItem()->isChecked());
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("log/20260102.bak"))));
    window().toolbar().button(MainToolbar::kLog)->click();
    EXPECT_FALSE(dataLog().isLogging());
    EXPECT_FALSE(logItem()->isChecked());
}

TEST_F(DataLogWindowTest, WithoutALinkTheLogButtonDoesNothingAndTheFileCommandsAsk)
{
    window().EnableMonitorUI(true);
    window().toolbar().button(MainToolbar::kLog)->click();
    EXPECT_FALSE(dataLog().isLogging());
    EXPECT_FALSE(logItem()->isChecked());
    EXPECT_FALSE(QFile::exists(todaysLog()));

    const QString chosen = path(QStringLiteral("mine.txt"));
    prompter().queueFile(chosen);
    rigwell::testing::triggerMenu(window(), QStringLiteral("mnuDatalogFile"));
    EXPECT_EQ(dataLog().LogFileName(), chosen);

    // "Open Log": today's file becomes the log file; the picked file opens in the viewer.
    prompter().queueFile(chosen);
    openLogEntry()->trigger();
    EXPECT_EQ(dataLog().LogFileName(), todaysLog());
    EXPECT_EQ(f.documents.opened(), QStringList{chosen});
    prompter().queueFile(std::nullopt);
    rigwell::testing::triggerMenu(window(), QStringLiteral("mnuDatalogOpen"));
    EXPECT_EQ(f.documents.opened().size(), 1);
    EXPECT_EQ(prompter().prompts().size(), 3);
}
