/*
 * Checks how the slot panel turns a slot's module, firmware and library versions into the page in
 * front, the status text and the current-module label, and how its slot buttons and their icons
 * follow the fillers. Each test writes modules through putModule, which sets the state tables and
 * the slot button together, then sets counts and versions before show, because the page build in
 * optSlot_Click reads them. The front page is checked by its name, and icons by their cache keys,
 * so an unchanged key means the same icon was reused.
 */
#include "page_fixture.h"

#include "gui/widgets/twips.h"

#include <QFile>
#include <QImage>
#include <QToolButton>

#include <set>

using namespace rigwell;
using namespace rigwell::testing;

namespace {

class SlotPanelPages : public PageFixture
{
};

// One row of the page-choice table: firstCode goes to RangeCode[0] of the slot, di and dout to its
// DI and DO counts, and front is the name of the page expected in front after the build.
struct ChoiceCase
{
    const char *name;
    const char *model;
    int firstCode;
    int modbusLib;
    int ioLib;
    int di;
    int dout;
    const char *front;
    const char *status; // null: the model, a blank and the firmware
};

// Neighbouring rows differ only across a version edge, so each gate is pinned on both sides. The
// 3580 is gated by modbusLib, while the 3584 and 34084 are gated by ioLib; a 999 in the other
// field does not let them through. The 3550 row with first code 0 instead of 0x40 gets no page, so
// the choice also depends on the stored first range code.
constexpr ChoiceCase kChoices[] = {
    {"34017", "34017", 0x08, 0, 0, 0, 0, "fmeRangeCode", nullptr},
    {"3524 at 154", "3524", 0x30, 0, 154, 0, 0, "fmeRangeCode", nullptr},
    {"unknown model", "3599X", 0, 0, 0, 0, 0, "fmeRangeCode", nullptr},
    {"3580 at 130", "3580", 0, 130, 999, 0, 0, "fmeNoModule", "Not support 3580/3582"},
    {"3580 at 131", "3580", 0, 131, 0, 0, 0, "fme3580", nullptr},
    {"3584 at 159", "3584", 0, 999, 159, 0, 0, "fmeNoModule", "Not support 3580/3582"},
    {"3584 at 160", "3584", 0, 0, 160, 0, 0, "fme3580", nullptr},
    {"34084 at 169", "34084", 0, 999, 169, 0, 0, "fmeNoModule", "Not support 3580/3582"},
    {"34084 at 170", "34084", 0, 0, 170, 0, 0, "fme3580", nullptr},
    {"3590", "3590", 0, 0, 0, 0, 0, "fme3590", nullptr},
    {"3593", "3593", 0, 0, 0, 0, 0, "fme3590", nullptr},
    {"34082 at 165", "34082", 0x50, 0, 165, 0, 0, "fme34082", nullptr},
    {"34082 at 164", "34082", 0x50, 0, 164, 0, 0, "fmeNoModule", nullptr},
    {"34051 at 150", "34051", 0x40, 150, 0, 16, 0, "fmeDIO_Setting", nullptr},
    {"34051 at 149", "34051", 0x40, 149, 0, 16, 0, "fmeNoModule", nullptr},
    {"3564 at 155", "3564", 0x40, 0, 155, 0, 8, "fmeDIO_Setting", nullptr},
    {"3564 at 154", "3564", 0x40, 0, 154, 0, 8, "fme3K_DI", nullptr},
    {"3550 4/12 at 162", "3550", 0x40, 0, 162, 4, 12, "fme3550", nullptr},
    {"3550 16/0 at 162", "3550", 0x40, 0, 162, 16, 0, "fme3550", nullptr},
    {"3550 at 154", "3550", 0x40, 0, 154, 4, 12, "fme3K_DI", nullptr},
    {"3550 without the digital code", "3550", 0, 0, 162, 4, 12, "fmeNoModule", nullptr},
    {"empty slot", "", 0, 0, 0, 0, 0, "fmeNoModule", nullptr},
    {"communication module", "3912", 0, 0, 0, 0, 0, "fmeNoModule", nullptr},
};

} // namespace

TEST_F(SlotPanelPages, OptSlotClickChoosesThePageFamilyAndItsGate)
{
    // Slot 3 holds a 34082 throughout, a page that no case of the table expects, so every case
    // must replace it.
    constexpr int slot = 2;
    putModule(3, QStringLiteral("34082"), 0x50);
    for (const ChoiceCase &c : kChoices) {
        SCOPED_TRACE(c.name);
        // Another page in front first, so the case's own build must bring its page.
        st().IOLibVersionNum = 165;
        show(3);
        ASSERT_EQ(front(), QStringLiteral("fme34082"));

        const QString model = QLatin1String(c.model);
        putModule(slot, model, c.firstCode);
        setCounts(slot, 0, 0, c.di, c.dout);
        setVersions(c.modbusLib, c.ioLib);
        show(slot);

        EXPECT_EQ(session().CurrentSlot, slot);
        EXPECT_TRUE(panel().optSlot(slot)->isChecked());
        EXPECT_EQ(front(), QLatin1String(c.front));
        // With no status given, a "34017" row expects "34017 v1.2", since putModule gives every
        // non-empty model the firmware "v1.2".
        const QString status = c.status ? QLatin1String(c.status)
                                        : model + u' ' + st().ModuleFwVer[slot];
        EXPECT_EQ(ctx().status.text(), status);
        QLabel *label = panel().lbCurrentModule();
        EXPECT_EQ(shown(label), !model.isEmpty());
        if (!model.isEmpty()) {
            EXPECT_EQ(label->text(), QStringLiteral("Q-") + model);
            // The label is placed 600 twips to the left of the chosen slot button, so it moves
            // with the slot.
            EXPECT_EQ(gui::twipsRect(label).x(), gui::twipsRect(panel().optSlot(slot)).x() - 600);
        }
    }
}

TEST_F(SlotPanelPages, EmptySlotShowsABlankAndItsFirmware)
{
    putModule(1, QString());
    // Set after putModule, which clears the firmware of an empty slot. The status is then the
    // empty model, a blank and "fw".
    st().ModuleFwVer[1] = QStringLiteral("fw");
    show(1);
    EXPECT_EQ(ctx().status.text(), QStringLiteral(" fw"));
    EXPECT_FALSE(shown(panel().lbCurrentModule()));
    EXPECT_EQ(front(), QStringLiteral("fmeNoModule"));
}

TEST_F(SlotPanelPages, Module34082BelowLibrary165IsRefusedWithAMessage)
{
    putModule(0, QStringLiteral("34082"), 0x50);
    setVersions(0, 164);
    show(0);
    // Below 165 the build shows a message through the prompter, besides falling back to the empty
    // page.
    EXPECT_EQ(prompter().messageTexts(),
              QStringList{QStringLiteral("IO library V164. Not support Q-34082W.")});
    EXPECT_EQ(front(), QStringLiteral("fmeNoModule"));
    EXPECT_FALSE(shown(analog().cmdDOPage()));
    EXPECT_FALSE(shown(digital().cmdAIPage()));
}

TEST_F(SlotPanelPages, PageButtonsByPageAndTheirTargets)
{
    // Both libraries at 170 keep the version gates from hiding a page, so only the model decides
    // the buttons.
    setVersions(170, 170);
    const struct {
        const char *model;
        bool doPage, aiPage, diPage;
    } cases[] = {
        {"34005", true, true, false},
        {"34017", false, false, false},
        {"34026P", false, true, true},
        {"3526", false, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.model);
        putModule(0, QLatin1String(c.model), 0x30);
        setCounts(0, 4, 4, 2, 2);
        show(0);
        EXPECT_EQ(front(), QStringLiteral("fmeRangeCode"));
        EXPECT_EQ(shown(analog().cmdDOPage()), c.doPage);
        EXPECT_EQ(shown(digital().cmdAIPage()), c.aiPage);
        EXPECT_EQ(shown(analog().cmd34KDIOPage()), c.diPage);
    }
    // The 3526's DI Page leads to the DIO page and AI Page back.
    analog().cmd34KDIOPage()->click();
    EXPECT_EQ(front(), QStringLiteral("fmeDIO_Setting"));
    digital().cmdAIPage()->click();
    EXPECT_EQ(front(), QStringLiteral("fmeRangeCode"));

    // A 34005 with a different first code still shows DO Page, which leads to the DIO page.
    putModule(0, QStringLiteral("34005"), 0x60);
    show(0);
    analog().cmdDOPage()->click();
    EXPECT_EQ(front(), QStringLiteral("fmeDIO_Setting"));

    // Counter, encoder, 34082 and digital pages hide DO Page and AI Page.
    putModule(1, QStringLiteral("3590"));
    show(1);
    EXPECT_FALSE(shown(analog().cmdDOPage()));
    EXPECT_FALSE(shown(digital().cmdAIPage()));
}

TEST_F(SlotPanelPages, SlotButtonsFollowTheFillersAndAClickBuildsThePage)
{
    // The fixture starts with four slot buttons, so button 3 is shown and button 4 is not.
    EXPECT_TRUE(shown(panel().optSlot(3)));
    EXPECT_FALSE(shown(panel().optSlot(4)));
    panel().showSlotButtons(8);
    EXPECT_TRUE(shown(panel().optSlot(7)));
    // With eight buttons, the panel picture img3831 is shown in place of img3431.
    EXPECT_TRUE(shown(window().findChild<QWidget *>(QStringLiteral("img3831"))));
    EXPECT_FALSE(shown(window().findChild<QWidget *>(QStringLiteral("img3431"))));

    putModule(6, QStringLiteral("3590"));
    EXPECT_FALSE(panel().optSlot(6)->icon().isNull());
    // The Tag of a button holds the model the filler gave it.
    EXPECT_EQ(panel().Tag(6), QStringLiteral("3590"));
    panel().optSlot(6)->click();
    EXPECT_EQ(session().CurrentSlot, 6);
    EXPECT_EQ(front(), QStringLiteral("fme3590"));

    // Selecting a button from the program builds its page as a click does.
    putModule(2, QStringLiteral("34017"), 0x08);
    panel().selectSlotButton(2);
    EXPECT_EQ(front(), QStringLiteral("fmeRangeCode"));
    EXPECT_TRUE(panel().optSlot(2)->isChecked());
    EXPECT_FALSE(panel().optSlot(6)->isChecked());

    // A new slot controller set-up forgets the modules.
    window().SetConfig();
    EXPECT_TRUE(panel().Tag(6).isEmpty());
    EXPECT_EQ(panel().picture(6), app::SlotPicture::None);
    EXPECT_FALSE(shown(panel().optSlot(6)));
}

TEST_F(SlotPanelPages, SlotPictureFromTheProgramFolderWhenPresent)
{
    QImage red(10, 10, QImage::Format_RGB32);
    red.fill(Qt::red);
    // The file is written as PNG and renamed to an upper-case name with another extension. It must
    // still load, so the lookup ignores letter case and reads the content as it is.
    ASSERT_TRUE(red.save(path(QStringLiteral("module_front.png")), "PNG"));
    // A picture beside the program, found in any case, is used as it is.
    QFile::rename(path(QStringLiteral("module_front.png")), path(QStringLiteral("MODULE_FRONT.GIF")));
    putModule(0, QStringLiteral("34017"));
    const QImage icon = panel().optSlot(0)->icon().pixmap(panel().optSlot(0)->iconSize()).toImage();
    ASSERT_FALSE(icon.isNull());
    // The centre pixel is checked because scaling to the button's icon size may blend the edges.
    EXPECT_EQ(QColor(icon.pixel(icon.width() / 2, icon.height() / 2)), QColor(Qt::red));
}

TEST_F(SlotPanelPages, RepeatedStateKeepsTheIconAndAChangeDrawsTheOther)
{
    // Each DI result of the monitoring states every slot again.
    QToolButton *button = panel().optSlot(3);
    // Returns the icon's cache key after setting the picture, so equal keys mean that repeating a
    // picture did not draw a new icon.
    const auto iconAfter = [&](app::SlotPicture picture) {
        panel().setSlotButton(3, picture, QStringLiteral("34017"));
        return button->icon().cacheKey();
    };
    const qint64 front = iconAfter(app::SlotPicture::Front);
    EXPECT_EQ(iconAfter(app::SlotPicture::Front), front);
    const qint64 alarm = iconAfter(app::SlotPicture::Alarm);
    EXPECT_NE(alarm, front);
    EXPECT_EQ(panel().picture(3), app::SlotPicture::Alarm);
    EXPECT_EQ(iconAfter(app::SlotPicture::Alarm), alarm);
    EXPECT_NE(iconAfter(app::SlotPicture::Front), alarm);
    EXPECT_EQ(panel().picture(3), app::SlotPicture::Front);
}

TEST_F(SlotPanelPages, FlappingSlotsSwitchBetweenTheSameTwoIcons)
{
    // Modules going on and off line at every poll: each picture is drawn once for the buttons'
    // size and then reused, by every slot and at every change.
    std::set<qint64> seen;
    for (int poll = 0; poll < 6; ++poll) {
        for (int slot = 0; slot < 8; ++slot) {
            // The parity alternates by slot and by poll, so each button changes picture at every
            // poll.
            const bool online = (poll + slot) % 2 == 0;
            panel().setSlotButton(slot, online ? app::SlotPicture::Front : app::SlotPicture::Alarm,
                                  QStringLiteral("34017"));
            seen.insert(panel().optSlot(slot)->icon().cacheKey());
        }
    }
    // 48 calls across eight slots must produce exactly two cache keys, one per picture.
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(SlotPanelPages, ScaleChangeRebuildsTheCurrentPageThroughTheHook)
{
    // The frame's tests record optSlot_Click; the real page builder is back here.
    window().hooks().optSlot_Click = [this](int slot) { panel().optSlot_Click(slot); };
    putModule(1, QStringLiteral("3524"), 0x30);
    setCounts(1, 0, 4);
    setVersions(0, 155);
    // Stored as -1, this shows as FFFF in hexadecimal and -1 in decimal, so the text proves the
    // page was rebuilt with the new scale.
    st().AOPowerOnValue[1][0] = -1;
    show(1);
    window().mnuScaleHexadecimal_Click();
    EXPECT_EQ(analog().txtAOPowerOn(0)->text(), QStringLiteral("FFFF"));
    window().mnuScaleDecimal_Click();
    EXPECT_EQ(analog().txtAOPowerOn(0)->text(), QStringLiteral("-1"));
}

TEST_F(SlotPanelPages, ASlotOutsideThePanelIsReportedAndIgnored)
{
    putModule(1, QStringLiteral("3590"));
    show(1);
    // 8 lies past the last of the eight slots and -1 before the first. The status must end with
    // the slot message, the current slot must stay 1, and setSlotButton must leave no Tag.
    for (int slot : {8, -1}) {
        show(slot);
        EXPECT_TRUE(ctx().status.text().endsWith(QStringLiteral(" There is no slot %1.").arg(slot)))
            << qPrintable(ctx().status.text());
        EXPECT_EQ(session().CurrentSlot, 1);
        panel().setSlotButton(slot, app::SlotPicture::Front, QStringLiteral("34017"));
        EXPECT_TRUE(panel().Tag(slot).isEmpty());
    }
    // The earlier page stays in front, since a refused slot builds nothing.
    EXPECT_EQ(front(), QStringLiteral("fme3590"));
}
