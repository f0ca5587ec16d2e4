/*
 * Builds analog module pages through the shared page fixture and checks what the range, offset and
 * AO value controls show. Each test stores a module and its channel counts in the controller state
 * with putModule and setCounts, sets the library versions, calls show for the slot, and then reads
 * the page's widgets back. The expectations fix which tabs, rows, AO boxes, headings and buttons
 * appear for each model, and how the value scale changes the AO text. They also check that
 * building the page never writes to the state. Several tests show two slots in turn, so leftovers
 * on the shared widgets from one module would be caught.
 */
#include "page_fixture.h"

#include "core/catalogue/range_texts.h"
#include "core/catalogue/value_conversions.h"

using namespace rigwell;
using namespace rigwell::testing;

namespace {

class AnalogPageTest : public PageFixture
{
protected:
    // The tab widget groups the range rows eight channels to a tab: 4 or 8 channels show one tab,
    // 16 show two and 20 show three.
    QTabWidget *tabs() { return analog().sstRangeCode(); }
    // The catalogue's text for a fixed range code, compared with what a range box shows.
    QString rangeText(int code) const { return catalogue::fixedRangeText(code); }
    int shownRows()
    {
        // Counts the visible range boxes across all 20 rows, so it gives the number of channels
        // the page shows: 8 for the 34017 below and 0 for a model no family knows.
        int rows = 0;
        for (int row = 0; row < 20; ++row)
            rows += shown(analog().cboRangeCode(row)) ? 1 : 0;
        return rows;
    }
    int shownAoBoxes()
    {
        // A row counts only if both its power-on and safe boxes show, checked over the page's 16
        // AO rows.
        int boxes = 0;
        for (int row = 0; row < 16; ++row)
            boxes += shown(analog().txtAOPowerOn(row)) && shown(analog().txtAOSafe(row)) ? 1 : 0;
        return boxes;
    }
    // Finds the heading by object name anywhere under the main window, and gives null if no label
    // has that name.
    QLabel *heading(const char *name) { return window().findChild<QLabel *>(QLatin1String(name)); }
};

} // namespace

// An 8-channel input module with code 0x08 shows one tab and eight rows labelled Ch0 to Ch7, each
// with an offset and eight range choices. It shows no AO boxes, AO heading, CJC button or filter
// button.
TEST_F(AnalogPageTest, EightInputModule)
{
    putModule(0, QStringLiteral("34017"), 0x08);
    setCounts(0, 8, 0);
    setVersions(170, 170);
    show(0);
    EXPECT_EQ(tabs()->tabText(0), QStringLiteral("Ch0~Ch7"));
    EXPECT_FALSE(tabs()->isTabVisible(1));
    EXPECT_FALSE(tabs()->isTabVisible(2));
    EXPECT_EQ(shownRows(), 8);
    for (int row = 0; row < 8; ++row) {
        EXPECT_EQ(analog().lbChannel(row)->text(), QStringLiteral("Ch%1").arg(row));
        EXPECT_TRUE(shown(analog().updownAIO_Offset(row)));
        EXPECT_EQ(analog().cboRangeCode(row)->count(), 8);
    }
    EXPECT_EQ(analog().cboRangeCode(0)->currentText(), rangeText(0x08));
    EXPECT_EQ(shownAoBoxes(), 0);
    EXPECT_FALSE(shown(heading("labAOPowerOn1")));
    EXPECT_FALSE(shown(analog().cmdCJC()));
    EXPECT_FALSE(shown(analog().cmdFilterSetting()));
}

// AO boxes need IO library 155. At 155 all four channels show their stored power-on values, with
// the channel numbers as safe values. At 154 the boxes and both headings hide.
TEST_F(AnalogPageTest, FourChannelAoModuleShowsValuesFromIoLibrary155)
{
    putModule(1, QStringLiteral("3524"), 0x30);
    setCounts(1, 0, 4);
    const state::Integer values[] = {100, -1, 32767, 0};
    for (int ch = 0; ch < 4; ++ch) {
        st().AOPowerOnValue[1][ch] = values[ch];
        st().AOSafeValue[1][ch] = static_cast<state::Integer>(ch);
    }
    // The decimal scale is set first, so the headings read (Dec) and the values print signed.
    window().mnuScaleDecimal_Click();
    setVersions(0, 155);
    show(1);
    EXPECT_EQ(tabs()->tabText(0), QStringLiteral("Ch0~Ch3"));
    EXPECT_EQ(shownAoBoxes(), 4);
    for (int ch = 0; ch < 4; ++ch) {
        EXPECT_EQ(analog().txtAOPowerOn(ch)->text(), QString::number(values[ch]));
        EXPECT_EQ(analog().txtAOSafe(ch)->text(), QString::number(ch));
    }
    EXPECT_TRUE(shown(heading("labAOPowerOn1")));
    EXPECT_EQ(heading("labAOSafe2")->text(), QStringLiteral("Safe(Dec)"));

    // In hex the stored values print as unsigned 16-bit numbers: 100 is 64, -1 is FFFF, 32767 is
    // 7FFF and 0 stays 0. show is called again so the page is built under the new scale.
    window().mnuScaleHexadecimal_Click();
    show(1);
    EXPECT_EQ(heading("labAOPowerOn1")->text(), QStringLiteral("Power-on(Hex)"));
    const char *hex[] = {"64", "FFFF", "7FFF", "0"};
    for (int ch = 0; ch < 4; ++ch)
        EXPECT_EQ(analog().txtAOPowerOn(ch)->text(), QLatin1String(hex[ch]));

    // IO library 154, one below 155, removes the AO boxes and both headings.
    setVersions(0, 154);
    show(1);
    EXPECT_EQ(shownAoBoxes(), 0);
    EXPECT_FALSE(shown(heading("labAOPowerOn1")));
    EXPECT_FALSE(shown(heading("labAOSafe2")));
}

// AO values the last read-back did not store whole are not the controller's: their boxes show
// nothing, so no old value is offered to the next Set All as the controller's.
TEST_F(AnalogPageTest, AoValuesNotKnownShowNothing)
{
    putModule(1, QStringLiteral("3524"), 0x30);
    setCounts(1, 0, 4);
    for (int ch = 0; ch < 4; ++ch) {
        st().AOPowerOnValue[1][ch] = 100;
        st().AOSafeValue[1][ch] = 200;
    }
    // Only slot 1's power-on values are marked lost and the safe values stay known, so only the
    // power-on boxes must turn empty.
    st().lose({state::ValueKind::AOPowerOn, 1});
    window().mnuScaleDecimal_Click();
    setVersions(0, 155);
    show(1);
    for (int ch = 0; ch < 4; ++ch) {
        EXPECT_EQ(analog().txtAOPowerOn(ch)->text(), QString()) << ch;
        EXPECT_EQ(analog().txtAOSafe(ch)->text(), QStringLiteral("200")) << ch;
    }
}

TEST_F(AnalogPageTest, TabsFollowTheChannelCountAcrossModules)
{
    putModule(0, QStringLiteral("3524"), 0x30);
    setCounts(0, 0, 4);
    putModule(1, QStringLiteral("34017Z-SE"), 0x08);
    setCounts(1, 20, 0);
    putModule(2, QStringLiteral("3518-16"), 0x0E);
    setCounts(2, 16, 0);

    // Slot 0 has 4 AO channels, slot 1 has 20 inputs and slot 2 has 16 inputs, and the tabs follow
    // each slot in turn.
    show(0);
    EXPECT_EQ(tabs()->tabText(0), QStringLiteral("Ch0~Ch3"));
    show(1);
    EXPECT_EQ(tabs()->tabText(0), QStringLiteral("Ch0~Ch7"));
    EXPECT_TRUE(tabs()->isTabVisible(1));
    EXPECT_TRUE(tabs()->isTabVisible(2));
    EXPECT_EQ(shownRows(), 20);
    // Going through the 4-channel slot before slot 2 checks two things: tab 1 is shown again after
    // being hidden, and tab 2 stays hidden rather than being left over from slot 1.
    show(0);
    show(2);
    EXPECT_EQ(tabs()->tabText(0), QStringLiteral("Ch0~Ch7"));
    EXPECT_TRUE(tabs()->isTabVisible(1));
    EXPECT_FALSE(tabs()->isTabVisible(2));
    EXPECT_EQ(shownRows(), 16);

    // A model no family knows, without channels: the range page with no row.
    putModule(3, QStringLiteral("3599X"));
    show(3);
    // A model with no family and no channels falls back to the range page with no rows.
    EXPECT_EQ(front(), QStringLiteral("fmeRangeCode"));
    EXPECT_EQ(shownRows(), 0);
}

// The 34026P has six AI and two AO channels, so its rows are named AI0 to AI5 and then AO0 and
// AO1. AO boxes appear only in rows 6 and 7, and row 6 uses the six-entry output range list.
TEST_F(AnalogPageTest, MixedModule34026P)
{
    putModule(0, QStringLiteral("34026P"), 0x08);
    setCounts(0, 6, 2, 2, 2);
    st().SlotRec[0].RangeCode[6] = 0x32;
    st().AOPowerOnValue[0][6] = 1234;
    st().AOSafeValue[0][7] = -2;
    window().mnuScaleDecimal_Click();
    setVersions(170, 155);
    show(0);
    const char *names[] = {"AI0", "AI1", "AI2", "AI3", "AI4", "AI5", "AO0", "AO1"};
    for (int row = 0; row < 8; ++row)
        EXPECT_EQ(analog().lbChannel(row)->text(), QLatin1String(names[row]));
    EXPECT_EQ(shownRows(), 8);
    for (int row = 0; row < 16; ++row)
        EXPECT_EQ(shown(analog().txtAOPowerOn(row)), row == 6 || row == 7) << row;
    EXPECT_EQ(analog().txtAOPowerOn(6)->text(), QStringLiteral("1234"));
    EXPECT_EQ(analog().txtAOSafe(7)->text(), QStringLiteral("-2"));
    EXPECT_EQ(analog().cboRangeCode(6)->currentText(), rangeText(0x32));
    EXPECT_EQ(analog().cboRangeCode(6)->count(), 6); // the output list
    EXPECT_TRUE(shown(analog().cmd34KDIOPage()));
}

// The value scale converts each stored number through the catalogue key of its model and range.
// For range 0x31 that key is 34028U_1, under which -1 reads 20.000. For range 0x33, 16384 reads
// 5.000.
TEST_F(AnalogPageTest, ValueScaleKeysOf34028U)
{
    putModule(0, QStringLiteral("34028U"), 0x30);
    setCounts(0, 0, 4);
    st().SlotRec[0].RangeCode[2] = 0x31;
    st().SlotRec[0].RangeCode[3] = 0x33;
    st().AOPowerOnValue[0][2] = -1;
    st().AOPowerOnValue[0][3] = 16384;
    window().mnuScaleValue_Click();
    setVersions(0, 155);
    show(0);
    EXPECT_EQ(analog().txtAOPowerOn(2)->text(), catalogue::ConverBitDec2Value(-1, QStringLiteral("34028U_1")));
    EXPECT_EQ(analog().txtAOPowerOn(2)->text(), QStringLiteral("20.000"));
    EXPECT_EQ(analog().txtAOPowerOn(3)->text(), QStringLiteral("5.000")); // key 33: +/-10 V
    EXPECT_EQ(heading("labAOPowerOn2")->text(), QStringLiteral("Power-on(Value)"));
}

// The model text alone decides whether AO boxes show, since every case has the same four AO
// counts. The U and V-20 models get four boxes, the C model and 34016 get none, and the safe
// heading follows the boxes.
TEST_F(AnalogPageTest, AoBoxesBySuffix34024UAnd34024C)
{
    setVersions(0, 155);
    const struct {
        const char *model;
        int boxes;
    } cases[] = {{"34024U", 4}, {"34024C", 0}, {"34016", 0}, {"34028V-20", 4}};
    // Every case reuses slot 0, so a model without boxes also proves the previous model's boxes
    // were hidden again.
    for (const auto &c : cases) {
        putModule(0, QLatin1String(c.model), 0x30);
        setCounts(0, 0, 4);
        show(0);
        EXPECT_EQ(shownAoBoxes(), c.boxes) << c.model;
        EXPECT_EQ(shown(heading("labAOSafe1")), c.boxes > 0) << c.model;
    }
}

// Checks the CJC and filter buttons and the offset boxes per model. All cases have four inputs and
// no outputs, so no AO box may show.
TEST_F(AnalogPageTest, ButtonsAndOffsetsByModel)
{
    const struct {
        const char *model;
        bool cjc, filter, offsets;
    } cases[] = {
        {"34018", false, false, true},  {"34018Z", true, false, true},
        {"34019R", true, false, true},  {"3517-SE", false, true, true},
        {"3514", false, true, true},    {"34017", false, false, true},
        {"3588", false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.model);
        putModule(0, QLatin1String(c.model));
        setCounts(0, 4, 0);
        show(0);
        EXPECT_EQ(shown(analog().cmdCJC()), c.cjc);
        EXPECT_EQ(shown(analog().cmdFilterSetting()), c.filter);
        for (int row = 0; row < 4; ++row)
            EXPECT_EQ(shown(analog().updownAIO_Offset(row)), c.offsets);
        EXPECT_EQ(shownAoBoxes(), 0);
    }
}

// A stored value that a control cannot take shows as empty rather than as the previous slot's
// value, and the state keeps what was stored.
TEST_F(AnalogPageTest, ValuesOutsideTheControlsShowAsUnset)
{
    putModule(0, QStringLiteral("34017"), 0x08);
    setCounts(0, 8, 0);
    st().SlotRec[0].RangeCode.fill(0x08);
    st().AIOffset[0][1] = 500;
    // On slot 0, -10000 and 500 both fit the offset box; on slot 1, 20000 does not fit.
    st().AIOffset[0][2] = -10000;
    putModule(1, QStringLiteral("34017"), 0x08);
    setCounts(1, 8, 0);
    st().SlotRec[1].RangeCode.fill(0x08);
    st().AIOffset[1][1] = 20000;
    // A code of -1 matches no list entry, so the box gets index -1 and empty text, while the state
    // still holds -1.
    st().SlotRec[1].RangeCode[3] = -1;
    st().SlotRec[1].RangeCode[5].forget(); // never read: no code, not the default of code 0

    show(0);
    EXPECT_EQ(analog().aiOffset(1), 500);
    EXPECT_EQ(analog().aiOffset(2), -10000);
    EXPECT_EQ(analog().cboRangeCode(3)->currentText(), rangeText(0x08));

    show(1);
    EXPECT_FALSE(analog().aiOffset(1)) << "not the previous slot's 500";
    EXPECT_TRUE(analog().updownAIO_Offset(1)->text().isEmpty());
    EXPECT_EQ(analog().cboRangeCode(3)->currentIndex(), -1);
    EXPECT_TRUE(analog().cboRangeCode(3)->currentText().isEmpty());
    EXPECT_EQ(st().SlotRec[1].RangeCode[3], -1);
    EXPECT_EQ(analog().cboRangeCode(5)->currentIndex(), -1);
    EXPECT_EQ(analog().cboRangeCode(4)->currentText(), rangeText(0x08));

    // Back on slot 0 the offset 500 shows again, so the empty box of slot 1 left nothing behind.
    show(0);
    EXPECT_EQ(analog().aiOffset(1), 500);
}

// Building the page keeps every stored code even where the box shows a default. A stored 0x00
// shows code 0x00's text on a 34018 but code 0x08's text on a 3517. An unknown model shows no
// text.
TEST_F(AnalogPageTest, BuildingThePageKeepsTheStoredCodes)
{
    const struct {
        const char *model;
        int stored;
        QString shown;
    } cases[] = {
        {"34018", 0x00, catalogue::fixedRangeText(0x00)},
        {"3517", 0x00, catalogue::fixedRangeText(0x08)},
        {"34017Z-SE", 0x07, catalogue::fixedRangeText(0x07)},
        {"3599X", 0x23, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.model);
        putModule(0, QLatin1String(c.model));
        setCounts(0, 8, 0);
        // All 20 codes are set, past the eight channels shown, so a write by the page to any
        // channel would be caught.
        for (int ch = 0; ch < 20; ++ch)
            st().SlotRec[0].RangeCode[ch] = static_cast<state::Integer>(c.stored);
        show(0);
        // Drawing changes nothing: the box shows the default a stored 00 stands for, the state
        // keeps what the controller or file holds.
        for (int ch = 0; ch < 20; ++ch)
            EXPECT_EQ(st().SlotRec[0].RangeCode[ch], c.stored) << ch;
        EXPECT_EQ(analog().cboRangeCode(0)->currentText(), c.shown);
    }

    // Per-channel ranges, also of a model whose picks spread, are shown as stored.
    putModule(0, QStringLiteral("34017"), 0x08);
    setCounts(0, 8, 0);
    // One channel differs from the module code; it must show its own range while channel 0 keeps
    // 0x08.
    st().SlotRec[0].RangeCode[5] = 0x0D;
    show(0);
    EXPECT_EQ(st().SlotRec[0].RangeCode[0], 0x08);
    EXPECT_EQ(st().SlotRec[0].RangeCode[5], 0x0D);
    EXPECT_EQ(analog().cboRangeCode(5)->currentText(), rangeText(0x0D));
}

namespace {

// Captions of a user's language file longer than the AO headings' room.
class AnalogPageLongCaptions : public AnalogPageTest
{
protected:
    // Writes a language file with long texts in the six AO caption keys, plus a config that
    // selects that file and the hex scale. Both are written before the base setup runs. kPowerOn
    // and kSafe are members initialised at construction, so they already hold their text here.
    void SetUp() override
    {
        QByteArray lines = "[ModuleSettings]\r\n";
        for (const char *key : {"PowerOnValue", "PowerOnDec", "PowerOnHex"})
            lines += QByteArray(key) + "=" + kPowerOn.toUtf8() + "\r\n";
        for (const char *key : {"SafeValue", "SafeDec", "SafeHex"})
            lines += QByteArray(key) + "=" + kSafe.toUtf8() + "\r\n";
        writeFile(QStringLiteral("Language/Long.ini"), lines);
        writeFile(QStringLiteral("config.ini"), "[Main]\r\nScale=Hex\r\n[language]\r\nlanguage=Long\r\n");
        AnalogPageTest::SetUp();
    }
    // Both captions must be wider than their heading labels, or the label would not be elided and
    // the test would check nothing.
    const QString kPowerOn = QStringLiteral("Einschaltwert beim Hochfahren des Moduls (hexadezimal)");
    const QString kSafe = QStringLiteral("Sicherheitswert bei Verlust der Verbindung (hexadezimal)");
};

} // namespace

// A heading that does not fit shows its start and "…", the whole caption as tool tip.
TEST_F(AnalogPageLongCaptions, AoHeadingsShowTheirStartAndTheWholeAsToolTip)
{
    putModule(0, QStringLiteral("34024"), 0x30);
    setCounts(0, 0, 4);
    setVersions(0, 155);
    show(0);
    // For each heading, the test checks four things: an ellipsis ends the text, the text before it
    // starts the caption, the text fits the label's contents width, and the tool tip holds the
    // whole caption.
    for (const auto &[name, whole] : {std::pair{"labAOPowerOn1", kPowerOn}, std::pair{"labAOSafe1", kSafe}}) {
        QLabel *label = heading(name);
        ASSERT_NE(label, nullptr) << name;
        ASSERT_TRUE(shown(label)) << name;
        const QString text = label->text();
        EXPECT_TRUE(text.endsWith(QChar(0x2026)) && whole.startsWith(text.chopped(1))) << text.toStdString();
        EXPECT_LE(label->fontMetrics().horizontalAdvance(text), label->contentsRect().width()) << name;
        EXPECT_EQ(label->toolTip(), whole) << name;
    }
}
