// Every page and dialog that shows a controller value shows one the state marks unknown in the
// one unknown look (an empty box, a list with nothing chosen, a check box partly checked), never
// the value read before; the same value known shows as read.

#include "page_fixture.h"

#include "core/app/replaced_state.h"
#include "core/config/ip_filter.h"
#include "gui/config/ip_filter_dialog.h"
#include "gui/app/shared_controls_view.h"

#include <functional>
#include <memory>

using namespace rigwell;
using namespace rigwell::testing;

namespace {

// The pages, and the shared controls' view that takes the whitelist rows to their dialog.
class UnknownLookTest : public PageFixture
{
protected:
    void SetUp() override
    {
        PageFixture::SetUp();
        m_shared = std::make_unique<gui::SharedControlsView>(ctx(), window(), nullptr, nullptr);
    }
    void TearDown() override { m_shared.reset(); }

    gui::frmIPFilter *ipFilter() { return window().ipFilterDialog(); }
    static bool nothingChosen(const QComboBox *box) { return box->currentIndex() == -1 && box->currentText().isEmpty(); }

private:
    std::unique_ptr<gui::SharedControlsView> m_shared;
};

struct LookCase
{
    const char *what;
    state::ValueId id;
    // Puts the module and the values last read, and draws the page or dialog.
    std::function<void()> draw;
    // Whether the entry shows the unknown look; known, it must show the value read.
    std::function<bool()> looksUnknown;
    std::function<bool()> showsValue;
};

} // namespace

TEST_F(UnknownLookTest, AnEntryMarkedUnknownShowsUnknownOnEveryPageAndDialog)
{
    using K = state::ValueKind;
    const auto counterModule = [this] {
        putModule(0, QStringLiteral("3580"));
        for (int ch = 0; ch < 8; ++ch) {
            st().ChannelMode[0][ch] = 1;
            st().ChannelXOR[0][ch] = 1;
            st().LPFStatus[0][ch] = 1;
            st().LPFUs[0][ch] = 250;
            st().FreqMode[0][ch] = 2;
        }
        setVersions(131, 0);
        show(0);
    };
    const auto digitalModule = [this](const char *model, int di, int dout) {
        putModule(0, QLatin1String(model), 0x40);
        setCounts(0, 0, 0, di, dout);
        for (int ch = 0; ch < 8; ++ch) {
            st().ChannelEnable[0][ch] = 1;
            st().DOPowerOnValue[0][ch] = 1;
            st().DOSafeValue[0][ch] = 1;
        }
        setVersions(170, 170);
        show(0);
    };
    const auto encoderModule = [this] {
        putModule(0, QStringLiteral("3590"));
        for (int axis = 0; axis < 3; ++axis) {
            st().AxisMode[0][axis] = 16;
            st().ChannelEnable[0][axis] = 1;
        }
        show(0);
    };
    const auto analogModule = [this] {
        putModule(0, QStringLiteral("3518-16"), 0x0E);
        setCounts(0, 16, 0);
        for (int ch = 0; ch < 16; ++ch) {
            st().SlotRec[0].RangeCode[ch] = 0x0E;
            st().AIOffset[0][ch] = 7;
        }
        show(0);
    };
    const LookCase cases[] = {
        {"counter channel", {K::CounterChannel, 0, 3}, counterModule,
         [this] {
             const gui::CounterPages &c = counter();
             // The channel's filter group partner keeps its own time.
             return nothingChosen(c.cbo3580ChannelMode(3)) && nothingChosen(c.cbo3580XOR(3))
                    && nothingChosen(c.cbo3580LPF_Status(3)) && c.txt3580LPF_Us(3)->text().isEmpty()
                    && nothingChosen(c.cbo3580FreqMode(3)) && c.txt3580LPF_Us(2)->text() == QLatin1String("250");
         },
         [this] {
             const gui::CounterPages &c = counter();
             return c.cbo3580ChannelMode(3)->currentIndex() == 1 && c.cbo3580XOR(3)->currentIndex() == 1
                    && c.txt3580LPF_Us(3)->text() == QLatin1String("250") && c.cbo3580FreqMode(3)->currentIndex() == 2;
         }},
        {"34082 connection modes", {K::RangeCode, 0, 2},
         [this] {
             setVersions(0, 165);
             putModule(0, QStringLiteral("34082"), 0x51);
             st().SlotRec[0].RangeCode[2] = 2;
             show(0);
         },
         [this] { return nothingChosen(counter().cmb34082ConnectMode(0)) && nothingChosen(counter().cmb34082ConnectMode(1)); },
         [this] { return counter().cmb34082ConnectMode(1)->currentText() == QLatin1String("Isolated"); }},
        {"DI counter enable", {K::ChannelEnable, 0, 3}, [&] { digitalModule("34051", 8, 0); },
         [this] { return digital().chk34K_DI_Counter(3)->checkState() == Qt::PartiallyChecked; },
         [this] { return digital().chk34K_DI_Counter(3)->checkState() == Qt::Checked; }},
        {"DO power-on value", {K::DOPowerOn, 0}, [&] { digitalModule("3564", 0, 8); },
         [this] { return digital().chkDOPowerOn(2)->checkState() == Qt::PartiallyChecked; },
         [this] { return digital().chkDOPowerOn(2)->checkState() == Qt::Checked; }},
        {"DO safe value", {K::DOSafe, 0}, [&] { digitalModule("3564", 0, 8); },
         [this] { return digital().chkDOSafe(5)->checkState() == Qt::PartiallyChecked; },
         [this] { return digital().chkDOSafe(5)->checkState() == Qt::Checked; }},
        {"DI/DO split", {K::DIOSplit, 0},
         [this] {
             putModule(0, QStringLiteral("3550"), 0x40);
             st().DIOConfig[0] = 0xFF;
             setCounts(0, 0, 0, 8, 8);
             setVersions(170, 170);
             show(0);
         },
         [this] { return nothingChosen(digital().cmb3550DINumber()); },
         [this] { return digital().cmb3550DINumber()->currentText() == QLatin1String("8"); }},
        {"axis mode", {K::AxisMode, 0, 1}, encoderModule,
         [this] { return nothingChosen(encoder().cbo3590AxisMode(1)); },
         [this] { return encoder().cbo3590AxisMode(1)->currentIndex() == 1; }},
        {"axis enable", {K::ChannelEnable, 0, 2}, encoderModule,
         [this] { return encoder().axisEnableIndex(2) == -1; },
         [this] { return encoder().axisEnableIndex(2) == 1; }},
        {"AI offset", {K::AIOffsets, 0}, analogModule,
         [this] { return analog().updownAIO_Offset(4)->text().isEmpty(); },
         [this] { return analog().updownAIO_Offset(4)->value() == 7 && !analog().updownAIO_Offset(4)->text().isEmpty(); }},
        {"range code", {K::RangeCode, 0, 1}, analogModule,
         [this] { return nothingChosen(analog().cboRangeCode(1)); },
         [this] { return analog().cboRangeCode(1)->currentIndex() >= 0; }},
        {"whitelist row", {K::IPFilter, -1, 2},
         [this] {
             st().IPFilterStart[2] = QStringLiteral("10.0.0.1");
             st().IPFilterEnd[2] = QStringLiteral("10.0.0.9");
             st().IPFilterEnable[2] = 1;
             app::showReplacedState(ctx(), false);
         },
         [this] {
             return ipFilter()->txtIPStart(2)->text().isEmpty() && ipFilter()->txtIPEnd(2)->text().isEmpty()
                    && ipFilter()->chkEnable(2)->checkState() == Qt::PartiallyChecked;
         },
         [this] {
             return ipFilter()->txtIPStart(2)->text() == QLatin1String("10.0.0.1")
                    && ipFilter()->chkEnable(2)->checkState() == Qt::Checked;
         }},
    };
    for (const LookCase &c : cases) {
        for (const bool unknown : {false, true}) {
            SCOPED_TRACE(::testing::Message() << c.what << (unknown ? " unknown" : " known"));
            st().Unknown.clear();
            // The values are stored first (a store makes a value known), then lost, then shown.
            c.draw();
            if (unknown) {
                st().lose(c.id);
                show(0); // every page case draws slot 0
                app::showReplacedState(ctx(), false);
            }
            EXPECT_EQ(c.looksUnknown(), unknown);
            EXPECT_EQ(c.showsValue(), !unknown);
        }
    }
}

// A whitelist row shown unknown is not sent until the user fills it whole: addresses typed, the
// enable box left as shown, the check refuses the row; a click on the box makes it the user's.
TEST_F(UnknownLookTest, AWhitelistRowShownUnknownIsNotSentUntilItsEnableIsChosen)
{
    // The rows as a read left them; row 0's read then got no answer.
    for (std::size_t row = 0; row < state::kIpFilterRows; ++row) {
        st().IPFilterStart[row] = QString();
        st().IPFilterEnd[row] = QString();
        st().IPFilterEnable[row] = 0;
    }
    st().lose({state::ValueKind::IPFilter, -1, 0});
    app::showReplacedState(ctx(), false);
    for (int row = 1; row < gui::frmIPFilter::kRows; ++row) {
        ipFilter()->txtIPStart(row)->setText(QStringLiteral("10.0.0.1"));
        ipFilter()->txtIPEnd(row)->setText(QStringLiteral("10.0.0.9"));
    }
    ipFilter()->txtIPStart(0)->setText(QStringLiteral("10.0.1.1"));
    ipFilter()->txtIPEnd(0)->setText(QStringLiteral("10.0.1.9"));
    config::IpFilterCheck check = config::CheckIPFilterRows(config::canonicalRows(ipFilter()->rows()), QString());
    EXPECT_EQ(check.result, config::IpFilterCheck::kRowsWrong);
    EXPECT_TRUE(check.startWrong[0]);
    EXPECT_FALSE(check.startWrong[1]);

    ipFilter()->chkEnable(0)->click();
    EXPECT_EQ(ipFilter()->chkEnable(0)->checkState(), Qt::Checked);
    check = config::CheckIPFilterRows(config::canonicalRows(ipFilter()->rows()), QString());
    EXPECT_EQ(check.result, config::IpFilterCheck::kRight);
    ipFilter()->chkEnable(0)->click();
    EXPECT_EQ(ipFilter()->chkEnable(0)->checkState(), Qt::Unchecked);
}
