#include "page_fixture.h"

#include "core/catalogue/range_texts.h"
#include "gui/pages/analog_page.h"
#include "gui/pages/digital_pages.h"
#include "gui/pages/page_hooks.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>

using namespace rigwell;
using namespace rigwell::testing;

namespace {

class RulesTest : public PageFixture
{
protected:
    QString rangeText(int code) const { return catalogue::fixedRangeText(code); }
    // A module with eight channels, every range "no code" except channel 0.
    void putAnalog(int slot, const char *model, int code0)
    {
        putModule(slot, QLatin1String(model), code0);
        setCounts(slot, 8, 0);
    }
    QComboBox *range(int row) { return analog().cboRangeCode(row); }
    // What the page holds for a channel of slot 0: the pick (an edit until confirmed), else the
    // stored code (-1 when none is known).
    int shownCode(int ch) { return session().Edits.rangeCode(0, ch).value_or(st().SlotRec[0].RangeCode[ch].valueOr(-1)); }
    void pickText(int row, const QString &text)
    {
        const int index = range(row)->findText(text);
        ASSERT_GE(index, 0) << qPrintable(text);
        pick(range(row), index);
    }
};

} // namespace

TEST_F(RulesTest, RangePickSpreadsOnlyWhereTheModelAllows)
{
    const struct {
        const char *model;
        int code0;
        int channel;
        int picked;
        bool spreads;
    } cases[] = {
        {"34017", 0x08, 3, 0x0C, true},  {"34019", 0x08, 3, 0x0C, false},
        {"34024U", 0x30, 3, 0x33, false}, {"3517", 0x08, 3, 0x06, false},
        {"3517", 0x08, 0, 0x06, true},   {"34026P", 0x08, 0, 0x0C, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.model << " channel " << c.channel);
        session().Edits.clear(); // another module: the last one's picks are not its own
        putAnalog(0, c.model, c.code0);
        for (int ch = 1; ch < 20; ++ch)
            st().SlotRec[0].RangeCode[ch] = static_cast<state::Integer>(c.code0);
        show(0);
        pickText(c.channel, rangeText(c.picked));
        for (int ch = 0; ch < 20; ++ch) {
            const bool changed = c.spreads || ch == c.channel;
            EXPECT_EQ(shownCode(ch), changed ? c.picked : c.code0) << ch;
            EXPECT_EQ(st().SlotRec[0].RangeCode[ch], c.code0) << ch; // a pick is an edit
            if (changed) {
                EXPECT_EQ(range(ch)->currentText(), rangeText(c.picked)) << ch;
            }
        }
    }
}

TEST_F(RulesTest, RepickingTheShownRangeStillSpreads)
{
    putAnalog(0, "34017", 0x08);
    st().SlotRec[0].RangeCode[4] = 0x0D;
    show(0);
    pick(range(0), range(0)->currentIndex());
    EXPECT_EQ(shownCode(4), 0x08);
    EXPECT_EQ(st().SlotRec[0].RangeCode[4], 0x0D);
    EXPECT_EQ(range(4)->currentText(), rangeText(0x08));
    // A 4 to 20 mA pick stores the inputs' code 07.
    pickText(2, rangeText(0x31));
    for (int ch = 0; ch < 20; ++ch)
        EXPECT_EQ(shownCode(ch), 0x07) << ch;
}

// A pick is drawn apart from a confirmed value of the same text: by pixels, since a face the
// application font lacks (italics) would draw the same pixels and pass a property check.
TEST_F(RulesTest, APickIsShownAsAnEditUntilTheControllersValuesReplaceIt)
{
    putAnalog(0, "34017", 0x08);
    show(0);
    const auto drawn = [](QWidget *w) { return w->grab().toImage(); };
    // The pick of the text the box already shows: only its marking can tell it apart.
    pickText(0, rangeText(0x08));
    ASSERT_EQ(session().Edits.rangeCode(0, 0), 0x08);
    const QString text = range(0)->currentText();
    const QImage pick = drawn(range(0)), pickCaption = drawn(analog().lbChannel(0));
    const QImage spread = drawn(range(5));
    show(0); // drawn again, still an edit
    EXPECT_EQ(drawn(range(0)), pick);

    session().Edits.clearSlot(0);
    emit ctx().events.rangeEditsEnded(0);
    ASSERT_EQ(range(0)->currentText(), text);
    EXPECT_NE(drawn(range(0)), pick);
    EXPECT_NE(drawn(analog().lbChannel(0)), pickCaption);
    EXPECT_NE(drawn(range(5)), spread); // the pick had spread
}

// A typed AO value and a ticked DO value are edits like a pick: kept apart from the state (the AO
// value converted with the scale and the range shown, again when the range is picked anew),
// drawn in the edit colour, shown again by a page build, and gone once the controller's values
// replace them.
TEST_F(RulesTest, TypedAoAndTickedDoValuesAreEditsUntilTheControllersValuesReplaceThem)
{
    setVersions(170, 155);
    putModule(1, QStringLiteral("3524"), 0x30);
    setCounts(1, 0, 4);
    for (int ch = 1; ch < 4; ++ch)
        st().SlotRec[1].RangeCode[ch] = 0x30;
    putModule(2, QStringLiteral("3556"), 0x40);
    setCounts(2, 0, 0, 0, 16);
    window().mnuScaleValue_Click();
    show(1);
    const auto type = [](QLineEdit *box, const QString &text) {
        box->selectAll();
        box->insert(text); // as typed: raises textEdited
    };
    const auto editColour = [](QWidget *w) { return w->palette().color(QPalette::Text).rgba() == gui::kEditColour; };
    QLineEdit *box = analog().txtAOPowerOn(2);
    type(box, QStringLiteral("5")); // 5 mA of 20
    EXPECT_EQ(session().Edits.output(state::OutputEdit::AOPowerOn, 1, 2), 8192);
    EXPECT_EQ(st().AOPowerOnValue[1][2], 0);
    EXPECT_TRUE(editColour(box));
    EXPECT_FALSE(editColour(analog().txtAOSafe(2)));
    pickText(2, rangeText(0x33)); // the same 5, now of 10 V
    EXPECT_EQ(session().Edits.output(state::OutputEdit::AOPowerOn, 1, 2), 16384);
    show(1);
    EXPECT_EQ(box->text().toDouble(), 5.0);
    EXPECT_TRUE(editColour(box));
    type(box, QStringLiteral("zz")); // no value: no edit
    EXPECT_EQ(session().Edits.output(state::OutputEdit::AOPowerOn, 1, 2), std::nullopt);
    EXPECT_FALSE(editColour(box));
    // A value not typed means on the range picked what the box shows: an edit of that value.
    st().AOSafeValue[1][0] = 8192; // 5 mA
    show(1);
    ASSERT_EQ(analog().txtAOSafe(0)->text().toDouble(), 5.0);
    pickText(0, rangeText(0x30)); // the range shown: nothing changes
    EXPECT_EQ(session().Edits.output(state::OutputEdit::AOSafe, 1, 0), std::nullopt);
    pickText(0, rangeText(0x33)); // spreads over the four channels
    EXPECT_EQ(session().Edits.output(state::OutputEdit::AOSafe, 1, 0), 16384);
    EXPECT_EQ(session().Edits.output(state::OutputEdit::AOSafe, 1, 3), 0);
    EXPECT_TRUE(editColour(analog().txtAOSafe(0)));
    type(box, QStringLiteral("-5"));
    session().Edits.clearSlot(1);
    emit ctx().events.rangeEditsEnded(1);
    EXPECT_EQ(box->text().toDouble(), 0.0);
    EXPECT_FALSE(editColour(box));
    // The text the state shows, typed: only the drawing tells the edit apart.
    const QString stateText = box->text();
    const QImage plain = box->grab().toImage();
    type(box, stateText);
    EXPECT_NE(box->grab().toImage(), plain);

    show(2);
    QCheckBox *tick = digital().chkDOSafe(5);
    const QString caption = tick->text();
    tick->click();
    EXPECT_EQ(session().Edits.output(state::OutputEdit::DOSafe, 2, 5), 1);
    EXPECT_EQ(st().DOSafeValue[2][5], 0);
    EXPECT_EQ(tick->text(), caption + gui::kEditMarker);
    show(2);
    EXPECT_TRUE(tick->isChecked());
    EXPECT_EQ(tick->text(), caption + gui::kEditMarker);
    session().Edits.clearDo(2);
    emit ctx().events.rangeEditsEnded(2);
    EXPECT_FALSE(tick->isChecked());
    EXPECT_EQ(tick->text(), caption);
}

// Picks that end without being confirmed (dropped) leave the boxes showing the state's codes.
TEST_F(RulesTest, DroppedPicksShowTheStoredCodesAgain)
{
    putAnalog(0, "34017", 0x08);
    show(0);
    pickText(0, rangeText(0x0C));
    ASSERT_EQ(range(3)->currentText(), rangeText(0x0C));
    session().Edits.clear();
    emit ctx().events.rangeEditsEnded(0);
    EXPECT_EQ(range(0)->currentText(), rangeText(0x08));
    EXPECT_NE(range(3)->currentText(), rangeText(0x0C));
}

// An AI offset typed, emptied or stepped is an edit like a range pick: drawn as one, kept when
// another slot is looked at, not replaced by an offset read meanwhile, ended with the slot's
// other edits.
TEST_F(RulesTest, TypedAiOffsetsAreEditsKeptAcrossSlotChanges)
{
    putAnalog(0, "34017", 0x08);
    putAnalog(1, "34017", 0x08);
    st().AIOffset[0][2] = 3;
    show(0);
    QSpinBox *box = analog().updownAIO_Offset(2);
    QLineEdit *text = box->findChild<QLineEdit *>();
    ASSERT_NE(text, nullptr);
    const auto editColour = [](QWidget *w) { return w->palette().color(QPalette::Text).rgba() == gui::kEditColour; };
    const auto type = [&](const QString &typed) {
        text->selectAll();
        text->insert(typed); // as typed: raises textEdited
    };
    ASSERT_EQ(box->text(), QStringLiteral("3"));
    EXPECT_FALSE(editColour(box));

    type(QStringLiteral("5"));
    EXPECT_EQ(session().Edits.aiOffset(0, 2), 5);
    EXPECT_EQ(st().AIOffset[0][2], 3);
    EXPECT_TRUE(editColour(box));
    show(1);
    EXPECT_EQ(box->text(), QStringLiteral("0"));
    EXPECT_FALSE(editColour(box));
    show(0);
    EXPECT_EQ(box->text(), QStringLiteral("5"));
    EXPECT_TRUE(editColour(box));
    emit ctx().events.aiOffsetShown(2, 3); // a read of the controller's offsets
    EXPECT_EQ(box->text(), QStringLiteral("5"));

    type(QString()); // no offset: no edit
    EXPECT_EQ(session().Edits.aiOffset(0, 2), std::nullopt);
    EXPECT_FALSE(editColour(box));
    emit ctx().events.rangeEditsEnded(0);
    ASSERT_EQ(box->text(), QStringLiteral("3"));
    box->stepUp(); // the arrows and the wheel
    EXPECT_EQ(session().Edits.aiOffset(0, 2), 4);
    EXPECT_TRUE(editColour(box));
    EXPECT_TRUE(session().Edits.hasSlot(0));

    session().Edits.clearSlot(0);
    emit ctx().events.rangeEditsEnded(0);
    EXPECT_EQ(box->text(), QStringLiteral("3"));
    EXPECT_FALSE(editColour(box));
}

TEST_F(RulesTest, CounterPairRuleOnPicks)
{
    putModule(0, QStringLiteral("3584"));
    setVersions(0, 160);
    show(0);
    QComboBox *ch2 = counter().cbo3580ChannelMode(2);
    QComboBox *ch3 = counter().cbo3580ChannelMode(3);
    pick(ch2, 1); // Up/Down
    EXPECT_EQ(ch3->currentIndex(), 1);
    pick(ch3, 2); // Freq replaces a two-input partner
    EXPECT_EQ(ch2->currentIndex(), 2);
    pick(ch2, 4); // A/B Phase
    EXPECT_EQ(ch3->currentIndex(), 4);
    pick(ch3, 2); // Freq leaves an A/B Phase partner alone
    EXPECT_EQ(ch2->currentIndex(), 4);
    EXPECT_EQ(ch3->currentIndex(), 2);
    // Other pairs are not touched.
    EXPECT_EQ(counter().cbo3580ChannelMode(1)->currentIndex(), 0);
}

TEST_F(RulesTest, TypingAFilterTimeFillsItsGroup)
{
    putModule(0, QStringLiteral("3580"));
    setVersions(131, 0);
    show(0);
    QLineEdit *box5 = counter().txt3580LPF_Us(5);
    box5->setText(QStringLiteral("42"));
    emit box5->textEdited(box5->text());
    for (int ch = 4; ch < 8; ++ch)
        EXPECT_EQ(counter().txt3580LPF_Us(ch)->text(), QStringLiteral("42")) << ch;
    for (int ch = 0; ch < 4; ++ch)
        EXPECT_EQ(counter().txt3580LPF_Us(ch)->text(), QStringLiteral("0")) << ch;
}

TEST_F(RulesTest, Mode34082IsMirrored)
{
    setVersions(0, 165);
    putModule(0, QStringLiteral("34082"), 0x50);
    show(0);
    pick(counter().cmb34082Mode(1), 1);
    EXPECT_EQ(counter().cmb34082Mode(0)->currentIndex(), 1);
    pick(counter().cmb34082Mode(0), 0);
    EXPECT_EQ(counter().cmb34082Mode(1)->currentIndex(), 0);
}

TEST_F(RulesTest, PickingA3550Split)
{
    putModule(0, QStringLiteral("3550"), 0x40);
    setCounts(0, 0, 0, 16, 0);
    setVersions(0, 162);
    show(0);
    QComboBox *split = digital().cmb3550DINumber();
    digital().chkDOPowerOn(9)->setChecked(true); // kept where the box stays an output
    pick(split, 5);
    EXPECT_EQ(digital().lab3550DICh()->text(), QStringLiteral("DI ch0~ch4"));
    EXPECT_EQ(digital().lab3550DOch()->text(), QStringLiteral("DO ch5~ch15"));
    for (int box = 0; box < 16; ++box)
        EXPECT_EQ(digital().chkDOSafe(box)->isEnabled(), box >= 5) << box;
    EXPECT_TRUE(shown(digital().cmd3550GotoDOSetting()));
    EXPECT_TRUE(digital().sst34KDIO()->isTabVisible(1));

    pick(split, 0);
    EXPECT_EQ(digital().lab3550DICh()->text(), QStringLiteral("No DI channel"));
    EXPECT_TRUE(digital().chkDOPowerOn(0)->isEnabled());

    pick(split, 16);
    EXPECT_EQ(digital().lab3550DOch()->text(), QStringLiteral("No DO channel"));
    EXPECT_FALSE(digital().chkDOPowerOn(9)->isChecked());
    EXPECT_FALSE(digital().chkDOPowerOn(15)->isEnabled());
    EXPECT_FALSE(shown(digital().cmd3550GotoDOSetting()));
}

TEST_F(RulesTest, EnterWalksTheAoBoxesWithinAOCount)
{
    putModule(0, QStringLiteral("3524"), 0x30);
    setCounts(0, 0, 4);
    setVersions(0, 155);
    show(0);
    window().activateWindow();
    QApplication::setActiveWindow(&window());
    analog().sstRangeCode()->setCurrentIndex(0);

    const struct {
        int from;
        int to;
    } steps[] = {{3, 0}, {1, 2}, {0, 1}};
    for (const auto &s : steps) {
        for (QLineEdit *(gui::AnalogPage::*column)(int) const :
             {&gui::AnalogPage::txtAOPowerOn, &gui::AnalogPage::txtAOSafe}) {
            QLineEdit *from = (analog().*column)(s.from);
            from->setFocus();
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            QApplication::sendEvent(from, &enter);
            EXPECT_TRUE((analog().*column)(s.to)->hasFocus()) << s.from << " -> " << s.to;
        }
    }
    // Enter in a box at or beyond AOCount stays there.
    QLineEdit *beyond = analog().txtAOPowerOn(5);
    rules().txtAO_KeyPress(gui::PageRules::AoColumn::PowerOn, 5, 13);
    EXPECT_FALSE(beyond->hasFocus());
    EXPECT_TRUE(analog().txtAOSafe(1)->hasFocus()) << "the focus stayed where it was";
}

TEST_F(RulesTest, AoBoxSelectsItsTextOnFocus)
{
    putModule(0, QStringLiteral("3524"), 0x30);
    setCounts(0, 0, 4);
    setVersions(0, 155);
    window().mnuScaleDecimal_Click();
    st().AOPowerOnValue[0][1] = 1234;
    show(0);
    window().activateWindow();
    QApplication::setActiveWindow(&window());
    QLineEdit *box = analog().txtAOPowerOn(1);
    box->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(box->selectedText(), QStringLiteral("1234"));
}

TEST_F(RulesTest, HidingTheSelectedTabSelectsTheFirstVisible)
{
    QTabWidget *tabs = digital().sst34KDIO();
    rules().ShowDICounterTab(true);
    rules().ShowDOPowerOnSafeTabs(true);
    tabs->setCurrentIndex(0);
    rules().ShowDICounterTab(false);
    EXPECT_EQ(tabs->currentIndex(), 1);
    tabs->setCurrentIndex(2);
    rules().ShowDICounterTab(true);
    EXPECT_EQ(tabs->currentIndex(), 0);
}

TEST_F(RulesTest, SetAllRunsInsideTheBusyLockByLink)
{
    QStringList ran;
    gui::PageHooks &hooks = pages().hooks();
    hooks.SetAllTCP = [&] { ran << QStringLiteral("tcp %1").arg(window().busyLock().isLocked()); };
    hooks.SetAllMBRTU = [&] { ran << QStringLiteral("rtu %1").arg(window().busyLock().isLocked()); };
    analog().cmdSetRangeCode_All()->click();
    session().MBRTUMode = true;
    analog().cmdSetRangeCode_All()->click();
    EXPECT_EQ(ran, (QStringList{QStringLiteral("tcp 1"), QStringLiteral("rtu 1")}));
    EXPECT_FALSE(window().busyLock().isLocked());
}

TEST_F(RulesTest, SetButtonsCallTheirOwnEntryAndAnEmptyOneDoesNothing)
{
    gui::PageHooks &hooks = pages().hooks();
    const struct
    {
        QPushButton *button;
        gui::PageHooks::Action gui::PageHooks::*entry;
        const char *name;
    } buttons[] = {
        {counter().cmdSet3580(), &gui::PageHooks::cmdSet3580_Click, "cmdSet3580_Click"},
        {counter().cmd34082Set(), &gui::PageHooks::cmd34082Set_Click, "cmd34082Set_Click"},
        {encoder().cmdSet3590(), &gui::PageHooks::cmdSet3590_Click, "cmdSet3590_Click"},
        {digital().cmdSet3550DIONum(), &gui::PageHooks::cmdSet3550DIONum_Click, "cmdSet3550DIONum_Click"},
        {digital().cmdSetDOSafeValue(), &gui::PageHooks::cmdSetDOSafeValue_Click, "cmdSetDOSafeValue_Click"},
        {analog().cmdCJC(), &gui::PageHooks::cmdCJC_Click, "cmdCJC_Click"},
    };
    // On line.
    session().Online = 1;
    const QString before = ctx().status.text();
    for (const auto &b : buttons)
        b.button->click(); // nothing filled yet
    analog().cmdSetRangeCode_All()->click();
    EXPECT_EQ(ctx().status.text(), before);

    QStringList ran;
    for (const auto &b : buttons)
        hooks.*b.entry = [&ran, name = b.name] { ran << QLatin1String(name); };
    QStringList expected;
    for (const auto &b : buttons) {
        b.button->click();
        expected << QLatin1String(b.name);
    }
    EXPECT_EQ(ran, expected);

    // Off line the Sets that only a controller takes call nothing and say why, each.
    session().Online = 0;
    ran.clear();
    for (const auto &b : buttons) {
        b.button->click();
        if (ran.isEmpty() || ran.last() != QLatin1String(b.name))
            EXPECT_TRUE(ctx().status.text().contains(QLatin1String("nothing was sent"))) << b.name;
    }
    EXPECT_EQ(ran, QStringList{QStringLiteral("cmdSetDOSafeValue_Click")});
}
