// Tags and descriptions typed into the window's tables reach the tag file of the controller's
// address; Clear Tag and Description rewrites that file with the template.
#include "support/writable_state.h"
#include "core/io_tables/io_table_model.h"
#include "core/io_tables/tag_file.h"
#include "gui/app/controller_frame.h"
#include "gui/app/main_toolbar.h"
#include "gui/subsystems/subsystems.h"
#include "main_window_fixture.h"

#include <QLabel>
#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QHeaderView>
#include <QScrollBar>
#include <QTreeView>

#include <memory>

using namespace rigwell;
using io_tables::IoTable;
using io_tables::MappingColumns;

namespace {

constexpr auto kIp = "192.168.1.20";
constexpr auto kFile = "tag_setting/192.168.1.20.ini";

class TagEditingWindow : public rigwell::testing::MainWindowFixture
{
protected:
    void SetUp() override
    {
        create(app::ControllerKind::EthernetSlot);
        subsystems = std::make_unique<gui::Subsystems>(ctx(), window());
        ASSERT_TRUE(load());
        window().show();
        window().showKindControls();
        window().activateWindow();
        QApplication::setActiveWindow(&window());
        // Eight 16-channel DI modules: more DI rows than the template's 64.
        state::ControllerState &s = rigwell::testing::writable(ctx());
        s.TotalSlot = 8;
        for (std::size_t i = 0; i < 8; ++i) {
            s.ModuleName[i] = QStringLiteral("3546");
            s.SlotPresent[i] = true;
        }
        // Connected to it: the address names the controller, whatever the box shows later.
        s.ConnectedAddress = platform::parseIpAddress(QLatin1String(kIp));
        txtIP()->setText(QLatin1String(kIp));
    }
    void TearDown() override { subsystems.reset(); }

    QLineEdit *txtIP() { return window().controllerFrame().txtIP(); }
    void bindAndRebuild()
    {
        ASSERT_TRUE(io_tables::TagFile(ctx()).OpenTagFile(ctx().state.ConnectedAddress));
        subsystems->addressMapping().RebuildAddressMapping();
        ASSERT_GT(table(IoTable::DI)->model()->rowCount(), 70);
    }
    QTreeView *table(IoTable t)
    {
        static const char *const names[] = {"lvwDIMapping", "lvwDOMapping", "lvwAIMapping", "lvwAOMapping"};
        return window().findChild<QTreeView *>(QLatin1String(names[int(t)]));
    }
    QString cellText(IoTable t, int row, int column) { return table(t)->model()->index(row, column).data().toString(); }
    // A left click on the cell, the text typed at the end of its text, then `key`.
    void edit(IoTable t, int row, int column, const QString &typed, Qt::Key key = Qt::Key_Return)
    {
        QTreeView *view = table(t);
        window().findChild<QTabWidget *>(QStringLiteral("sstExport"))->setCurrentWidget(view);
        const QModelIndex index = view->model()->index(row, column);
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
        QLineEdit *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        QTest::keyClicks(editor, typed);
        QTest::keyClick(editor, key);
    }
    QString key(const char *section, const char *name)
    {
        return ini::IniFile(path(QLatin1String(kFile))).GetKey(QLatin1String(section), QLatin1String(name));
    }
    QString status() { return window().toolbar().txtStatus()->text(); }

    std::unique_ptr<gui::Subsystems> subsystems;
};

} // namespace

TEST_F(TagEditingWindow, EnterWritesTheKeyOfTheRowCountedFromOneAndRebuildsShowIt)
{
    bindAndRebuild();

    edit(IoTable::DI, 2, MappingColumns::Tag, QStringLiteral("Pump"));
    edit(IoTable::DI, 69, MappingColumns::Description, QStringLiteral("Far away"));
    EXPECT_EQ(key("DITable", "ROW3_COL7"), QStringLiteral("Pump"));
    EXPECT_EQ(key("DITable", "ROW70_COL8"), QStringLiteral("Far away"));
    EXPECT_EQ(cellText(IoTable::DI, 2, MappingColumns::Tag), QStringLiteral("Pump"));
    EXPECT_EQ(cellText(IoTable::DI, 69, MappingColumns::Description), QStringLiteral("Far away"));
    // The template's lines stay; row 70 got a line of its own.
    const QStringList lines = QString::fromUtf8(readFile(QLatin1String(kFile))).split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines.size(), 518 + 1 + 1); // and the empty text after the last line end
    EXPECT_TRUE(lines.contains(QStringLiteral("ROW3_COL7=Pump")));
    EXPECT_TRUE(status().isEmpty()) << status().toStdString();

    // Esc keeps the old text, in the cell and in the file.
    const QByteArray before = readFile(QLatin1String(kFile));
    edit(IoTable::DI, 2, MappingColumns::Tag, QStringLiteral(" more"), Qt::Key_Escape);
    EXPECT_EQ(cellText(IoTable::DI, 2, MappingColumns::Tag), QStringLiteral("Pump"));
    EXPECT_EQ(readFile(QLatin1String(kFile)), before);

    // A rebuild reads them back from the file.
    subsystems->addressMapping().RebuildAddressMapping();
    EXPECT_EQ(cellText(IoTable::DI, 2, MappingColumns::Tag), QStringLiteral("Pump"));
    EXPECT_EQ(cellText(IoTable::DI, 69, MappingColumns::Description), QStringLiteral("Far away"));
}

TEST_F(TagEditingWindow, AClickOnATagCellLeavesTheColumnsWhereTheyWere)
{
    bindAndRebuild();
    QTreeView *view = table(IoTable::DI);
    window().findChild<QTabWidget *>(QStringLiteral("sstExport"))->setCurrentWidget(view);
    QHeaderView *header = view->header();
    // The Tag column starts inside the view and runs past its right edge.
    header->resizeSection(MappingColumns::Tag, view->viewport()->width());
    view->horizontalScrollBar()->setValue(0);
    const int tagLeft = header->sectionViewportPosition(MappingColumns::Tag);
    ASSERT_LT(tagLeft + 10, view->viewport()->width());
    const QRect cell = view->visualRect(view->model()->index(2, MappingColumns::Tag));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(tagLeft + 5, cell.center().y()));
    EXPECT_EQ(view->horizontalScrollBar()->value(), 0);
    EXPECT_NE(qobject_cast<QLineEdit *>(QApplication::focusWidget()), nullptr);
}

TEST_F(TagEditingWindow, EditWithNoTagFileBoundIsReported)
{
    subsystems->addressMapping().RebuildAddressMapping();
    edit(IoTable::DI, 0, MappingColumns::Tag, QStringLiteral("Pump"));
    EXPECT_EQ(cellText(IoTable::DI, 0, MappingColumns::Tag), QStringLiteral("Pump"));
    EXPECT_EQ(status(), f.clock.timeOfDayText()
                            + QStringLiteral(" Tag of DITable ROW1_COL7 not saved: no tag file is open (connect to a "
                                             "controller or load a settings file first)."));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("tag_setting"))));
}

// Clear empties the tag file of the controller connected (or loaded), never that of the text the
// box holds now: another controller's file stays as it is, and later edits still go into the
// connected controller's file.
TEST_F(TagEditingWindow, ClearWritesTheTemplateOfTheConnectedControllerAndLeavesTheTables)
{
    bindAndRebuild();
    edit(IoTable::DI, 0, MappingColumns::Tag, QStringLiteral("Pump"));
    ASSERT_EQ(key("DITable", "ROW1_COL7"), QStringLiteral("Pump"));

    // It asks first: No keeps the texts.
    f.prompter.queueAnswer(platform::MessageAnswer::No);
    rigwell::testing::triggerMenu(window(), QStringLiteral("mnuClearTagDescription"));
    EXPECT_EQ(key("DITable", "ROW1_COL7"), QStringLiteral("Pump"));
    ASSERT_FALSE(f.prompter.messageTexts().isEmpty());
    EXPECT_TRUE(f.prompter.messageTexts().last().startsWith(QStringLiteral("Clear every tag and description of ")));

    f.prompter.queueAnswer(platform::MessageAnswer::Yes);
    rigwell::testing::triggerMenu(window(), QStringLiteral("mnuClearTagDescription"));
    EXPECT_EQ(QString::fromUtf8(readFile(QLatin1String(kFile))), io_tables::TagFile::templateText());
    EXPECT_EQ(cellText(IoTable::DI, 0, MappingColumns::Tag), QStringLiteral("Pump")); // until the next rebuild

    // Another address typed without connecting, an empty box, a text that is no address: the
    // connected controller's file is the one cleared; the other controller's file is kept.
    const QString other = QStringLiteral("tag_setting/192.168.1.21.ini");
    writeFile(other, "[DITable]\r\nROW1_COL7=Old\r\n");
    for (const char *typed : {"192.168.1.21", "", "a/b"}) {
        edit(IoTable::DI, 0, MappingColumns::Tag, QStringLiteral("Pump"));
        txtIP()->setText(QLatin1String(typed));
        f.prompter.queueAnswer(platform::MessageAnswer::Yes);
        rigwell::testing::triggerMenu(window(), QStringLiteral("mnuClearTagDescription"));
        EXPECT_EQ(QString::fromUtf8(readFile(QLatin1String(kFile))), io_tables::TagFile::templateText()) << typed;
        EXPECT_EQ(QString::fromUtf8(readFile(other)), QStringLiteral("[DITable]\r\nROW1_COL7=Old\r\n")) << typed;
        EXPECT_EQ(ctx().iniTemp.FileName(), path(QLatin1String(kFile))) << typed;
    }
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("tag_setting/a"))));
    edit(IoTable::DI, 1, MappingColumns::Tag, QStringLiteral("Fan"));
    EXPECT_EQ(key("DITable", "ROW2_COL7"), QStringLiteral("Fan"));
    EXPECT_EQ(ini::IniFile(path(other)).GetKey(QStringLiteral("DITable"), QStringLiteral("ROW2_COL7")), QString());

    // No controller connected or loaded: nothing is cleared, the bound file stays.
    rigwell::testing::writable(ctx()).ConnectedAddress.reset();
    txtIP()->setText(QStringLiteral("192.168.1.21"));
    rigwell::testing::triggerMenu(window(), QStringLiteral("mnuClearTagDescription"));
    EXPECT_EQ(key("DITable", "ROW2_COL7"), QStringLiteral("Fan"));
    EXPECT_EQ(QString::fromUtf8(readFile(other)), QStringLiteral("[DITable]\r\nROW1_COL7=Old\r\n"));
    EXPECT_EQ(status(), f.clock.timeOfDayText() + QStringLiteral(" Tag file not cleared: no controller is connected or loaded."));
}
