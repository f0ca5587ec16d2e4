// The windows as a user's desktop shows them: drawn at the desktop's DPI, framed by a window
// manager, kept clear of its task bar, and worked by keyboard. The checks read pixels and the
// frames the window manager drew; CTest runs them on an X server with a window manager and a task
// bar at 96, 120, 144 and 192 DPI (desktop_session.sh), and off screen with the rest of the suite.
#include "fake_window_fixture.h"
#include "support/slot_layouts.h"
#include "support/writable_state.h"

#include "core/maintenance/maintenance_window_model.h"
#include "gui/app/main_toolbar.h"
#include "gui/app/start_windows.h"
#include "gui/config/gateway_panel.h"
#include "gui/maintenance/update_firmware_window.h"
#include "gui/monitor/scope_window.h"
#include "gui/pages/analog_page.h"
#include "gui/pages/module_pages.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <cmath>

using namespace rigwell;
using namespace rigwell::testing;
using link_ethernet::testing::waitUntil;

namespace {

constexpr int kWaitMs = 8000;

// Shown, framed by the window manager and placed: its geometry has stopped changing.
void waitSettled(QWidget *window)
{
    ASSERT_TRUE(waitUntil([&] { return window->isVisible() && window->windowHandle()
                                       && window->windowHandle()->isExposed(); }, kWaitMs))
        << window->objectName().toStdString();
    QRect last;
    int still = 0;
    for (int i = 0; i < 60 && still < 4; ++i) {
        QTest::qWait(50);
        const QRect now = window->frameGeometry();
        still = now == last ? still + 1 : 0;
        last = now;
    }
}

std::string where(const QWidget *w)
{
    const QRect f = w->frameGeometry();
    const QRect a = w->screen()->availableGeometry();
    return QStringLiteral("%1's frame %2,%3 %4x%5 in the work area %6,%7 %8x%9 at %10 DPI")
        .arg(w->objectName())
        .arg(f.x()).arg(f.y()).arg(f.width()).arg(f.height())
        .arg(a.x()).arg(a.y()).arg(a.width()).arg(a.height())
        .arg(w->logicalDpiY())
        .toStdString();
}

void expectInWorkArea(const QWidget *w)
{
    EXPECT_TRUE(w->screen()->availableGeometry().contains(w->frameGeometry())) << where(w);
}

// The pixels the window system holds for `w` (not a fresh rendering).
QImage shownPixels(QWidget *w)
{
    const QPoint at = w->mapTo(w->window(), QPoint(0, 0));
    return w->screen()->grabWindow(w->window()->winId(), at.x(), at.y(), w->width(), w->height()).toImage();
}

// The box around the dark (text) pixels of `image`, `inset` device pixels away from its edges.
QRect inkBox(const QImage &image, int inset)
{
    QRect box;
    for (int y = inset; y < image.height() - inset; ++y) {
        for (int x = inset; x < image.width() - inset; ++x) {
            if (qGray(image.pixel(x, y)) < 100)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

double dpi(const QWidget *w) { return w->logicalDpiY() * w->devicePixelRatioF(); }

class Desktop : public FakeWindowFixture
{
protected:
    // The slot controller off line, slot 0 holding `model` with eight analog channels.
    void offlineModule(const char *model, int firstCode)
    {
        openWindow(app::ControllerKind::EthernetSlot);
        prepareOfflineContext(ctx());
        state::ControllerState &s = rigwell::testing::writable(ctx());
        s.TotalSlot = 4;
        s.ModuleName[0] = QLatin1String(model);
        s.SlotPresent[0] = true;
        s.SlotRec[0].RangeCode.fill(static_cast<state::Integer>(firstCode));
        s.AICount[0] = s.AOCount[0] = s.DOCount[0] = 8;
        window().slotPanel().showSlotButtons(4);
        window().slotPanel().setSlotButton(0, app::SlotPicture::Front, QLatin1String(model));
        window().slotPanel().optSlot_Click(0);
        QCoreApplication::processEvents();
    }
};

} // namespace

// Text grows with the DPI, and its letters stand together: the caption of Connect as the window
// system shows it, and the toolbar's pictures and the rows of the I/O tables with it.
TEST_F(Desktop, TextPicturesAndRowsGrowWithTheDpi)
{
    openWindow(app::ControllerKind::EthernetSlot);
    waitSettled(&window());
    QPushButton *connect = window().controllerFrame().cmdConnect();
    connect->clearFocus();
    QTest::qWait(100);
    const double d = dpi(connect);
    const QRect ink = inkBox(shownPixels(connect), int(std::ceil(4 * d / 96)));
    ASSERT_FALSE(ink.isEmpty()) << "no caption drawn on Connect";
    // "Connect": a capital's height (8 px at 96 DPI) and no descender.
    EXPECT_GE(ink.height(), int(7 * d / 96)) << "caption " << ink.width() << "x" << ink.height() << " at " << d << " DPI";
    EXPECT_LT(ink.width(), 6 * ink.height()) << "letter-spaced: " << ink.width() << "x" << ink.height();

    EXPECT_GE(window().toolbar().iconSize().height() * window().devicePixelRatioF(), int(24 * d / 96)) << d << " DPI";
    ASSERT_TRUE(connectToFake(kWaitMs));
    QTreeView *di = table("lvwDIMapping");
    ASSERT_TRUE(waitUntil([&] { return di->model()->rowCount() > 0; }, kWaitMs));
    const int row = di->visualRect(di->model()->index(0, 0)).height();
    EXPECT_GE(row, QFontMetrics(di->font()).height());
    EXPECT_GE(row * di->devicePixelRatioF(), int(11 * d / 96)) << d << " DPI";
}

// The chooser, the first window a user sees, grows with the DPI like the others.
TEST_F(Desktop, TheChooserGrowsWithTheDpi)
{
    gui::frmChooseController chooser;
    chooser.show();
    waitSettled(&chooser);
    const double d = dpi(&chooser);
    const QSize drawn = QPixmap(QStringLiteral(":/rigwell/images/chooser_gateway.png")).size();
    const QSize icon = chooser.button(app::ControllerKind::Gateway)->iconSize() * chooser.devicePixelRatioF();
    EXPECT_NEAR(icon.width(), drawn.width() * d / 96, 1.0) << d << " DPI";
    EXPECT_NEAR(icon.height(), drawn.height() * d / 96, 1.0) << d << " DPI";
    expectInWorkArea(&chooser);
}

// The main window, framed, above the task bar; its I/O tables can still be scrolled to.
TEST_F(Desktop, TheMainWindowStandsAboveTheTaskBar)
{
    openWindow(app::ControllerKind::EthernetSlot);
    waitSettled(&window());
    expectInWorkArea(&window());
    auto *scroll = qobject_cast<QScrollArea *>(window().centralWidget());
    ASSERT_NE(scroll, nullptr);
    QWidget *tables = window().sstExport();
    scroll->ensureWidgetVisible(tables, 0, 0);
    QCoreApplication::processEvents();
    const QRect shown(scroll->viewport()->mapToGlobal(QPoint(0, 0)), scroll->viewport()->size());
    const int bottom = tables->mapToGlobal(QPoint(0, tables->height() - 1)).y();
    EXPECT_LE(bottom, shown.bottom()) << "the I/O tables end below the window's visible part; " << where(&window());
    EXPECT_LE(bottom, window().screen()->availableGeometry().bottom()) << where(&window());
}

// The trend and its range dialog, framed, on the work area.
TEST_F(Desktop, TheTrendAndItsRangeDialogStandAboveTheTaskBar)
{
    openWindow(app::ControllerKind::EthernetSlot);
    window().hooks().mnuScope_Click();
    QPointer<gui::monitor::ScopeWindow> scope = subsystems->scopeWindow();
    ASSERT_FALSE(scope.isNull());
    waitSettled(scope);
    expectInWorkArea(scope);
    scope->cmdAxis()->click();
    ASSERT_NE(scope->rangeDialog(), nullptr);
    waitSettled(scope->rangeDialog());
    expectInWorkArea(scope->rangeDialog());
    scope->close();
}

// The maintenance window fits the work area; what does not fit scrolls into view.
TEST_F(Desktop, TheMaintenanceWindowFitsAndScrolls)
{
    openWindow(app::ControllerKind::EthernetSlot);
    maintenance::LinkSettings settings;
    settings.localAddress = QHostAddress(QHostAddress::LocalHost);
    settings.localPort = 0;
    settings.searchLocalPort = 0;
    gui::maintenance::UpdateFirmwareWindow update(ctx(), settings, &window());
    update.show();
    waitSettled(&update);
    expectInWorkArea(&update);
    auto *tabs = update.findChild<QTabWidget *>(QStringLiteral("SSTab2"));
    auto *scroll = update.findChild<QScrollArea *>();
    ASSERT_NE(tabs, nullptr);
    ASSERT_NE(scroll, nullptr);
    const struct
    {
        int tab;
        const char *button;
    } buttons[] = {{0, "cmdRefresh"}, {0, "cmdEraseDisk"}, {1, "cmdGetIP"}, {1, "cmdSetIP"}, {1, "cmdSetIPCancel"}};
    const QRect area = update.screen()->availableGeometry();
    for (const auto &b : buttons) {
        tabs->setCurrentIndex(b.tab);
        auto *button = update.findChild<QPushButton *>(QLatin1String(b.button));
        ASSERT_NE(button, nullptr) << b.button;
        scroll->ensureWidgetVisible(button, 0, 0);
        QCoreApplication::processEvents();
        const QRect shown(scroll->viewport()->mapToGlobal(QPoint(0, 0)), scroll->viewport()->size());
        const QRect at(button->mapToGlobal(QPoint(0, 0)), button->size());
        EXPECT_TRUE(shown.contains(at) && area.contains(at)) << b.button << " cannot be brought into view; " << where(&update);
    }
    update.close();
}

// Tab and Shift+Tab leave the trend's channel grid; the arrows move from cell to cell in it.
TEST_F(Desktop, TabLeavesTheTrendGridArrowsMoveInIt)
{
    openWindow(app::ControllerKind::EthernetSlot);
    window().hooks().mnuScope_Click();
    QPointer<gui::monitor::ScopeWindow> scope = subsystems->scopeWindow();
    ASSERT_FALSE(scope.isNull());
    waitSettled(scope);
    scope->activateWindow();
    QApplication::setActiveWindow(scope);
    QTableWidget *grid = scope->gridChannelList();
    for (Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
        grid->setFocus(Qt::TabFocusReason);
        grid->setCurrentCell(1, 1);
        QTest::keyClick(grid, Qt::Key_Tab, modifiers);
        QCoreApplication::processEvents();
        EXPECT_NE(QApplication::focusWidget(), grid) << (modifiers ? "Shift+Tab" : "Tab") << " stayed in the grid";
        EXPECT_TRUE(scope->isAncestorOf(QApplication::focusWidget()));
    }
    grid->setFocus(Qt::TabFocusReason);
    grid->setCurrentCell(1, 1);
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Right);
    EXPECT_EQ(grid->currentRow(), 2);
    EXPECT_EQ(grid->currentColumn(), 2);
    scope->close();
}

// A page opened by keyboard takes the focus: DO Page, then AI Page, and the focus is on the page
// shown, never sent to the address box.
TEST_F(Desktop, TheFocusFollowsThePageOpenedByKeyboard)
{
    offlineModule("34005", 0x08);
    window().activateWindow();
    QApplication::setActiveWindow(&window());
    gui::ModulePages &pages = window().modulePages();
    QWidget *analog = pages.page(QStringLiteral("fmeRangeCode"));
    QWidget *dio = pages.page(QStringLiteral("fmeDIO_Setting"));
    ASSERT_NE(analog, nullptr);
    ASSERT_NE(dio, nullptr);
    auto *doPage = analog->findChild<QPushButton *>(QStringLiteral("cmdDOPage"));
    auto *aiPage = dio->findChild<QPushButton *>(QStringLiteral("cmdAIPage"));
    ASSERT_TRUE(doPage && doPage->isVisibleTo(&window()));
    doPage->setFocus(Qt::TabFocusReason);
    QTest::keyClick(doPage, Qt::Key_Space);
    QCoreApplication::processEvents();
    ASSERT_TRUE(dio->isVisible());
    EXPECT_TRUE(dio->isAncestorOf(QApplication::focusWidget()))
        << "focus on " << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
    ASSERT_TRUE(aiPage && aiPage->isVisibleTo(&window()));
    aiPage->setFocus(Qt::TabFocusReason);
    QTest::keyClick(aiPage, Qt::Key_Space);
    QCoreApplication::processEvents();
    ASSERT_TRUE(analog->isVisible());
    QWidget *focus = QApplication::focusWidget();
    EXPECT_NE(focus, window().controllerFrame().txtIP());
    EXPECT_TRUE(analog->isAncestorOf(focus)) << "focus on " << (focus ? focus->objectName().toStdString() : "nothing");
}

// A pick (an edit not yet confirmed) is drawn differently from the same text confirmed.
TEST_F(Desktop, TheEditMarkIsDrawn)
{
    // The 34019 keeps a pick to its own channel.
    offlineModule("34019", 0x08);
    gui::AnalogPage &page = window().modulePages().analog();
    rigwell::testing::writable(ctx()).SlotRec[0].RangeCode[4] = 0x0C;
    window().slotPanel().optSlot_Click(0);
    QComboBox *picked = page.cboRangeCode(3);
    QComboBox *confirmed = page.cboRangeCode(4);
    const int index = picked->findText(confirmed->currentText());
    ASSERT_GE(index, 0);
    picked->setCurrentIndex(index);
    emit picked->activated(index);
    QTest::qWait(100);
    ASSERT_EQ(picked->currentText(), confirmed->currentText());
    const QImage a = shownPixels(picked);
    const QImage b = shownPixels(confirmed);
    ASSERT_EQ(a.size(), b.size());
    qint64 differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            differing += a.pixel(x, y) != b.pixel(x, y);
    }
    EXPECT_GT(differing, 20) << "the edit looks like the confirmed text";
}

// Every button the gateway's panel shows does something when clicked.
TEST_F(Desktop, EveryShownButtonOfTheGatewayPanelHasAnAction)
{
    openWindow(app::ControllerKind::Gateway);
    QStringList idle;
    // disconnect() says whether there was anything to disconnect.
    for (QAbstractButton *b : window().fme4988E().findChildren<QAbstractButton *>()) {
        if (b->isVisibleTo(&window()) && !QObject::disconnect(b, &QAbstractButton::clicked, nullptr, nullptr))
            idle << b->objectName();
    }
    EXPECT_TRUE(idle.isEmpty()) << idle.join(u", ").toStdString();
}
