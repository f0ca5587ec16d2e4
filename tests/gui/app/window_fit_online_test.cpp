// The windows as a user sees them on line: each controller kind connected to the fake controller
// with the longest texts it may send, every page, tab and dialog that appears only on line walked
// with the layout check (layout_check.h), painted windows and status lines included.
#include "support/writable_state.h"
#include "layout_check.h"
#include "fake_window_fixture.h"

#include "core/link_ethernet/alias_client.h"
#include "gui/app/main_menus.h"
#include "gui/app/main_toolbar.h"
#include "gui/config/controller_dialogs_view.h"
#include "gui/config/gateway_panel.h"
#include "gui/link_serial/search_dialog.h"
#include "gui/monitor/scope_dialogs.h"
#include "gui/monitor/scope_window.h"
#include "gui/platform/qt_prompter.h"
#include "gui/widgets/fitted_text.h"
#include "gui/widgets/match_windows.h"
#include "support/serial_rig.h"

#include "core/platform/wait.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QMainWindow>
#include <QPushButton>
#include <QToolButton>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QAbstractItemView>
#include <QTest>
#include <QWindow>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

using namespace rigwell;
using rigwell::link_ethernet::testing::waitUntil;

namespace {

constexpr int kWaitMs = 15000;

// The longest alias the controller keeps.
const QString kName64 = QStringLiteral("34017Z-SE-REV-C-CUSTOM-EIGHT-CHANNEL-ANALOG-INPUT-MODULE-HIGH-VL");
const QString kAlias64 = QStringLiteral("boiler-house-north-wing-line-7-pump-station-east-annex-level-02a");

// The problems of `root` with every tab page of its tab widgets shown in turn, and its open
// dialogs.
QStringList problems(const QWidget &root)
{
    QStringList out;
    for (QTabWidget *tabs : root.findChildren<QTabWidget *>()) {
        if (!tabs->isVisibleTo(&root))
            continue;
        const int current = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            if (!tabs->isTabVisible(i))
                continue;
            tabs->setCurrentIndex(i);
            out << rigwell::testing::layoutProblems(*tabs->widget(i));
        }
        tabs->setCurrentIndex(current);
    }
    out << rigwell::testing::layoutProblemsWithDialogs(root);
    out.removeDuplicates();
    return out;
}

QStringList shownProblems(QWidget &window)
{
    window.show();
    QCoreApplication::processEvents();
    const QStringList out = rigwell::testing::layoutProblems(window);
    window.close();
    return out;
}

// The problems of the modal window that `open` shows, found while it is open; it is then closed.
QStringList modalProblems(const QString &what, const std::function<void()> &open)
{
    QStringList out;
    bool seen = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QWidget *box = QApplication::activeModalWidget()) {
            seen = true;
            out << rigwell::testing::layoutProblems(*box);
            box->close();
        }
    });
    poll.start();
    QTimer::singleShot(5000, [] {
        if (QWidget *box = QApplication::activeModalWidget())
            box->close();
    });
    open();
    if (!seen)
        out << QStringLiteral("%1 was not seen").arg(what);
    return out;
}

// A real message box with `text`.
QStringList messageBoxProblems(QWidget *parent, const QString &text)
{
    return modalProblems(QStringLiteral("the message box \"%1\"").arg(text), [&] {
        platform::QtPrompter(parent).message(platform::MessageIcon::Warning, QString(), text,
                                             platform::MessageButtons::Ok);
    });
}

class WindowFitOnLine : public rigwell::testing::FakeWindowFixture
{
protected:
    // The slot controller with eight slots on line; its I/O configuration open (Refresh and
    // More Info shown) unless `frozen` (monitoring needs it frozen).
    void connectSlotController(bool frozen = false)
    {
        fake.controller.setSlotModels({"34017", "3556", "3580", "3590", "34024U", "34082", "3550", "34051"});
        fake.console.consoleSlots[7].realModel = QStringLiteral("34018Z");
        fake.console.freezeIoConfig = frozen;
        fake.console.alias = kAlias64;
        openWindow(app::ControllerKind::EthernetSlot);
        ASSERT_TRUE(connectToFake(kWaitMs));
        ASSERT_EQ(ctx().state.TotalSlot, 8);
        ASSERT_TRUE(waitUntil([&] { return ctx().state.ControllerAlias == kAlias64; }, kWaitMs));
        QCoreApplication::processEvents();
    }
    void expectNone(const QStringList &found, const char *what)
    {
        EXPECT_TRUE(found.isEmpty()) << what << ":\n" << found.join(QLatin1Char('\n')).toStdString();
    }
};

} // namespace

TEST_F(WindowFitOnLine, SlotControllerWithEightSlotsEveryPageAndTheCaption)
{
    // The last slot's module answers with the longest name a controller sends.
    fake.console.setReply(QStringLiteral("19!IDName 7"), kName64);
    connectSlotController();
    ASSERT_EQ(ctx().state.ModuleName[7], kName64);
    const QString caption = window().controllerFrame().toolTip();
    EXPECT_TRUE(caption.endsWith(QStringLiteral("Alias=") + kAlias64)) << caption.toStdString();
    expectNone(problems(window()), "connected");
    for (int slot = 0; slot < 8; ++slot) {
        window().slotPanel().optSlot_Click(slot);
        QCoreApplication::processEvents();
        expectNone(problems(window()), qPrintable(QStringLiteral("page of slot %1").arg(slot)));
    }
    EXPECT_EQ(window().slotPanel().lbCurrentModule()->toolTip(), QStringLiteral("Q-") + kName64);
}

TEST_F(WindowFitOnLine, StatusLinesOfRealLengthWhileMonitoring)
{
    connectSlotController(true);
    rigwell::testing::triggerMenu(window(), QStringLiteral("mnuTimerEnable"));
    ASSERT_TRUE(subsystems->modbusTcpLink().isMonitoringEnabled());
    fake.controller.setOnline(3, false);
    ASSERT_TRUE(waitUntil([&] { return window().toolbar().txtStatus()->text().contains(QStringLiteral("offline")); },
                          kWaitMs))
        << window().toolbar().txtStatus()->text().toStdString();
    expectNone(problems(window()), "a module off line");
    // Lines the program writes with a path or a key at their end, after the time.
    for (const QString &line :
         {QStringLiteral(" Default settings file not found: ") + path(QStringLiteral("backup_setting/Default_Q-3831.ini")),
          QStringLiteral("Start data log cannot open ") + path(QStringLiteral("log/Datalog_20261215_123456.csv")),
          QStringLiteral(" Settings file: RangeCode12 = \"0x1G\" of [Slot7] is not valid; the settings of slot 7 are "
                         "not loaded.")}) {
        ctx().reportStatus(line);
        QCoreApplication::processEvents();
        expectNone(rigwell::testing::layoutProblems(*window().toolbar().fmeStatus()), qPrintable(line));
    }
}

TEST_F(WindowFitOnLine, DialogsOfTheSlotControllerOnLine)
{
    connectSlotController();
    // Identity check: configured modules beside the detected ones, slot 7 differing.
    rigwell::testing::writable(ctx()).RealModuleName[7] = QStringLiteral("34018Z");
    gui::frmMoreInfo_IO_Match_3500E identity(ctx().state, &window());
    expectNone(shownProblems(identity), "the I/O match window");
    // A recovery refused by slot 7.
    state::PerSlot<QString> fileModules = ctx().state.ModuleName;
    fileModules[7] = QStringLiteral("3560");
    gui::frmMoreInfo_Config_Match_3500E refused(ctx(), fileModules, &window());
    expectNone(shownProblems(refused), "the config-match window");
    auto *progress = new gui::frmMoreInfo_Recovery(&window());
    for (int line = 0; line < 20; ++line)
        progress->PrintInfo(line, QStringLiteral("Slot %1 (%2) range codes written and read back").arg(line % 8).arg(
                                      ctx().state.ModuleName[line % 8]));
    expectNone(shownProblems(*progress), "the recovery window");

    subsystems->controllerDialogsView().cmdWDT()->click();
    ASSERT_TRUE(waitUntil([&] {
        return subsystems->controllerDialogsView().wdtDialog() && subsystems->controllerDialogsView().wdtDialog()->isVisible();
    }, kWaitMs));
    expectNone(rigwell::testing::layoutProblems(*subsystems->controllerDialogsView().wdtDialog()), "the watchdog dialog");
    subsystems->controllerDialogsView().wdtDialog()->close();

    // The message boxes of the run, and the longest the program writes.
    QStringList texts = f.prompter.messageTexts();
    texts << QStringLiteral("Default settings file not found: ") + path(QStringLiteral("backup_setting/Default_Q-3831.ini"));
    for (const QString &text : texts)
        expectNone(messageBoxProblems(&window(), text), qPrintable(text));
    // The alias prompt with the longest alias typed.
    expectNone(modalProblems(QStringLiteral("the alias prompt"),
                             [&] {
                                 platform::QtPrompter(&window()).inputText(
                                     QString(), QStringLiteral("Enter alias name."), kAlias64);
                             }),
               "the alias prompt");
}

// What the window system was given for `window` (its backing store), not a fresh rendering as
// QWidget::grab() makes: a window that never painted comes back black or empty.
QImage shownPixels(QWidget &window)
{
    return window.screen()->grabWindow(window.winId(), 0, 0, window.width(), window.height()).toImage();
}

// The share of `image`'s pixels in the window's background colour, and whether any pixel is dark
// (text).
struct Painted
{
    double background = 0;
    bool text = false;
};
Painted painted(const QImage &image, QColor background)
{
    Painted out;
    if (image.isNull())
        return out;
    qint64 same = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            same += c == background;
            out.text = out.text || (c.lightness() < 80 && c.alpha() > 0);
        }
    }
    out.background = double(same) / (double(image.width()) * image.height());
    return out;
}

TEST_F(WindowFitOnLine, TrendDialogsOpenedFromTheTrendPaintTheirPixels)
{
    connectSlotController(true);
    window().hooks().mnuScope_Click();
    QPointer<gui::monitor::ScopeWindow> scope = subsystems->scopeWindow();
    ASSERT_FALSE(scope.isNull());
    scope->cmdAdd()->click();
    QCoreApplication::processEvents();
    // As the user opens them: a click on the channel's name (the release places the dialog beside
    // the row), and Axis.
    QTableWidget *grid = scope->gridChannelList();
    scope->gridChannelList_MouseUp(grid->visualItemRect(grid->item(1, 0)).center());
    scope->gridChannelList_Click(1, 0);
    scope->cmdAxis()->click();
    QList<QWidget *> dialogs{scope->channelDialog(), scope->rangeDialog()};
    for (QWidget *dialog : dialogs) {
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(waitUntil([&] { return dialog->isVisible() && dialog->windowHandle()->isExposed(); }, kWaitMs));
    }
    // Over the trend, which repaints at every sample.
    QTest::qWait(500);
    for (QWidget *dialog : dialogs) {
        const Painted p = painted(shownPixels(*dialog), dialog->palette().color(QPalette::Window));
        EXPECT_GT(p.background, 0.3) << dialog->objectName().toStdString();
        EXPECT_TRUE(p.text) << dialog->objectName().toStdString();
    }
    scope->close();
}

TEST_F(WindowFitOnLine, TrendWithChannelsAndItsDialogsWithValues)
{
    connectSlotController();
    window().hooks().mnuScope_Click();
    QPointer<gui::monitor::ScopeWindow> scope = subsystems->scopeWindow();
    ASSERT_FALSE(scope.isNull());
    scope->cmdAdd()->click();
    scope->cmdAdd()->click();
    QCoreApplication::processEvents();
    scope->gridChannelList_Click(1, 0);
    ASSERT_NE(scope->channelDialog(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return !scope->channelDialog()->txtValue()->text().isEmpty(); }, kWaitMs));
    scope->cmdAxis()->click();
    ASSERT_NE(scope->rangeDialog(), nullptr);
    QCoreApplication::processEvents();
    expectNone(problems(*scope), "the trend with its dialogs");
    scope->close();
}

TEST_F(WindowFitOnLine, GatewayWithEightComPortsAndTheLongestAlias)
{
    fake.console.nameReply = QStringLiteral("4988E");
    fake.console.alias = kAlias64;
    fake.console.comPortCount = 8;
    // Every port a gateway port: the longest mode lines, with four-digit station numbers.
    fake.console.stationsPerPort = 255;
    for (int port = 1; port <= 8; ++port)
        fake.console.comPorts[std::size_t(port)].mode = port % 2 ? 1 : 7;
    openWindow(app::ControllerKind::Gateway);
    window().controllerFrame().cmdConnect()->click();
    ASSERT_TRUE(waitUntil([&] { return !ends.isEmpty(); }, kWaitMs));
    ASSERT_EQ(ends.last(), link_ethernet::HandshakeEnd::Released);
    ASSERT_TRUE(waitUntil([&] { return window().fme4988E().lbEnableMode(8)->isVisible(); }, kWaitMs));
    subsystems->ethernetLink().Winsock1().QueryAlias();
    ASSERT_TRUE(waitUntil([&] { return window().fme4988E().txtAlias()->text() == kAlias64; }, kWaitMs));
    EXPECT_EQ(window().fme4988E().lbEnableMode(8)->text(), QStringLiteral("Modbus ID (1786~2040) ==> COM8 = Gateway(RTU)"));
    expectNone(problems(window()), "the gateway on line");
}

TEST_F(WindowFitOnLine, SerialControllerOnLine)
{
    rigwell::testing::FakeSerialLine line;
    ASSERT_TRUE(line.start({.models = {"3580", "3593", "3550", "34017Z-SE", "34024", "3588", "34040", "3556"},
                            .units = {3},
                            .lineBaud = 115200}))
        << line.errorString().toStdString();
    f.serialPorts.setNames({line.masterEnd()});
    create(app::ControllerKind::SerialSlot);
    subsystems = std::make_unique<gui::Subsystems>(ctx(), window());
    ASSERT_TRUE(load());
    window().show();
    window().hooks().cmdConnect_Click();
    QPointer<gui::frmSearch> search = subsystems->stationSearch();
    ASSERT_FALSE(search.isNull());
    ASSERT_TRUE(rigwell::testing::searchStations(ctx(), *search));
    expectNone(problems(*search), "the station search with a station found");
    search->cmdConnect()->click();
    ASSERT_TRUE(waitUntil([&] { return ctx().session.Online == 1 && ctx().state.TotalSlot == 8; }, 60000));
    QCoreApplication::processEvents();
    expectNone(problems(window()), "the serial controller on line");
    for (int slot = 0; slot < 8; ++slot) {
        window().slotPanel().optSlot_Click(slot);
        QCoreApplication::processEvents();
        expectNone(problems(window()), qPrintable(QStringLiteral("page of slot %1").arg(slot)));
    }
    window().controllerFrame().cmdDisconnect()->click();
    subsystems.reset();
}

// The main window on its screen: on a screen lower than its areas (a large font scale on a small
// screen) the window fits the screen and its areas scroll, so its bottom can be reached.
TEST_F(WindowFitOnLine, TheWholeWindowCanBeReachedOnItsScreen)
{
    openWindow(app::ControllerKind::EthernetSlot);
    QCoreApplication::processEvents();
    const QRect screen = window().screen()->availableGeometry();
    EXPECT_LE(window().frameGeometry().height(), screen.height())
        << "screen " << screen.width() << "x" << screen.height() << " at " << window().logicalDpiY() << " DPI";
    QWidget *areas = window().centralArea();
    const QWidget *tables = window().sstExport();
    const int tablesBottom = tables->mapTo(areas, QPoint(0, tables->height())).y();
    // The areas are shown whole, or scroll far enough to show their bottom.
    auto *scroll = qobject_cast<QScrollArea *>(window().centralWidget());
    const int reachable =
        scroll ? scroll->viewport()->height() + scroll->verticalScrollBar()->maximum() : areas->height();
    EXPECT_GE(reachable, tablesBottom) << "the I/O tables end at " << tablesBottom << " px";
}

// A language file whose captions are longer than the English ones, as a translation's are
// (shipped with the tests, not with the program); and a range text longer than its box.
TEST_F(WindowFitOnLine, RangeBoxesAndTheCaptionsOfALongerLanguage)
{
    QFile german(QStringLiteral(RIGWELL_TEST_SOURCE_DIR "/data/Deutsch.ini"));
    ASSERT_TRUE(german.open(QIODevice::ReadOnly));
    writeFile(QStringLiteral("Language/Deutsch.ini"), german.readAll());
    fake.controller.setSlotModels({"34005", "3556", "3580", "3590", "34024U", "34082", "3550", "3588"});
    fake.console.consoleSlots[0].rangeCodes[0] = 0x60;
    openWindow(app::ControllerKind::EthernetSlot);
    const QList<QAction *> &languages = window().menus().languageItems();
    const auto it = std::find_if(languages.begin(), languages.end(),
                                 [](QAction *a) { return a->text() == QLatin1String("Deutsch"); });
    ASSERT_NE(it, languages.end());
    (*it)->trigger();
    ASSERT_TRUE(connectToFake(kWaitMs));
    QCoreApplication::processEvents();
    for (int slot = 0; slot < 8; ++slot) {
        window().slotPanel().optSlot_Click(slot);
        QCoreApplication::processEvents();
        expectNone(problems(window()), qPrintable(QStringLiteral("page of slot %1").arg(slot)));
    }
    // The 3588 has no offset boxes, and no heading over them.
    for (const char *heading : {"lbOffset1", "lbOffset2", "lbOffset3"})
        EXPECT_FALSE(window().findChild<QLabel *>(QLatin1String(heading))->isVisible()) << heading;
    // The longest range text shows its start (the sensor's name and the sign), the whole as tip.
    window().slotPanel().optSlot_Click(0);
    EXPECT_TRUE(window().findChild<QLabel *>(QStringLiteral("lbOffset1"))->isVisible());
    QComboBox *range = window().findChild<QComboBox *>(QStringLiteral("cboRangeCode_0"));
    ASSERT_NE(range, nullptr);
    const QString whole = QStringLiteral("Precon ST-A3 (-30 to 240 degree Fahrenheit)");
    ASSERT_EQ(range->currentText(), whole);
    const QString shown = gui::shownFieldText(range->lineEdit());
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Precon")) && shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_EQ(range->toolTip(), whole);
    // A caption cut to its button keeps its start.
    const QPushButton *moreInfo = window().findChild<QPushButton *>(QStringLiteral("cmdMoreInfo_IO_Match_3500E"));
    ASSERT_NE(moreInfo, nullptr);
    EXPECT_TRUE(QStringLiteral("Weitere Informationen").startsWith(moreInfo->text().remove(QChar(0x2026))))
        << moreInfo->text().toStdString();
    // Every toolbar button stands left of the status frame.
    const gui::MainToolbar &bar = window().toolbar();
    const QWidget *exit = bar.button(gui::MainToolbar::kExit);
    EXPECT_TRUE(exit->isVisible());
    EXPECT_LT(exit->geometry().right(), bar.fmeStatus()->geometry().left());
    EXPECT_EQ(bar.caption(gui::MainToolbar::kRecover), QStringLiteral("Wiederherstellen"));
}

namespace {

// Everything the controller was sent: console commands, settings frames, alias datagrams and
// Modbus requests.
qsizetype sentCount(const rigwell::link_ethernet::testing::FakeEthernetController &fake)
{
    return fake.console.commandLog.size() + fake.console.frameLog.size() + fake.console.aliasLog.size()
        + fake.controller.requestLog().size();
}

// Whether the user sees `w`: shown, its middle inside the window's visible area (the scrolled
// area's viewport) and not covered by another control.
QString unseen(QWidget &window, QWidget *w)
{
    if (!window.isAncestorOf(w))
        return QStringLiteral("outside the main window, in %1").arg(w->window()->objectName());
    if (!w->isVisible())
        return QStringLiteral("hidden");
    // An item view shows the focus on its current item, the one it is scrolled to.
    const auto focusPoint = [w](QWidget *in) {
        if (auto *view = qobject_cast<QAbstractItemView *>(w); view && view->currentIndex().isValid())
            return view->viewport()->mapTo(in, view->visualRect(view->currentIndex()).center());
        return w->mapTo(in, w->rect().center());
    };
    const QPoint middle = focusPoint(&window);
    QWidget *hit = window.childAt(middle);
    if (hit != w && !w->isAncestorOf(hit))
        return QStringLiteral("covered by %1 (its middle at %2,%3 in a window of %4x%5)")
            .arg(hit ? hit->objectName() + u' ' + hit->metaObject()->className() : QStringLiteral("nothing"))
            .arg(middle.x()).arg(middle.y()).arg(window.width()).arg(window.height());
    if (auto *scroll = qobject_cast<QScrollArea *>(static_cast<QMainWindow &>(window).centralWidget())) {
        if (w == scroll)
            return QStringLiteral("the scrolled area itself, which shows no mark of the focus");
        if (scroll->viewport()->isAncestorOf(w)
            && !scroll->viewport()->rect().contains(focusPoint(scroll->viewport())))
            return QStringLiteral("scrolled out of view");
    }
    return {};
}

bool isCommandButton(const QWidget *w)
{
    return qobject_cast<const QPushButton *>(w) || qobject_cast<const QToolButton *>(w);
}

void closePopups()
{
    QCoreApplication::processEvents();
    while (QWidget *popup = QApplication::activePopupWidget()) {
        popup->close();
        QCoreApplication::processEvents();
    }
}

} // namespace

// From the address box the Tab key walks the controls a user sees, and only those, back to the
// address box; Space and Return at each stop reach the controller only on a command button.
TEST_F(WindowFitOnLine, TheKeyboardReachesOnlyTheShownControls)
{
    connectSlotController();
    window().slotPanel().optSlot_Click(0);
    window().activateWindow();
    QApplication::setActiveWindow(&window());
    QLineEdit *start = window().controllerFrame().txtIP();
    start->setFocus(Qt::TabFocusReason);
    // The read-out's last answers are in.
    qsizetype sent = sentCount(fake);
    for (int quiet = 0; quiet < 50; ++quiet) {
        QTest::qWait(100);
        if (sentCount(fake) == sent)
            break;
        sent = sentCount(fake);
    }
    ASSERT_EQ(QApplication::focusWidget(), start);

    QStringList stops;
    QWidget *w = start;
    for (int step = 0; step < 400; ++step) {
        const QString name = w->objectName() + u' ' + QLatin1String(w->metaObject()->className());
        stops << name;
        const QString why = unseen(window(), w);
        EXPECT_TRUE(why.isEmpty()) << "stop " << step << ", " << name.toStdString() << ": " << why.toStdString();
        if (!isCommandButton(w)) {
            const qsizetype before = sentCount(fake);
            const QString text = qobject_cast<QLineEdit *>(w) ? static_cast<QLineEdit *>(w)->text() : QString();
            for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w, key);
                closePopups();
            }
            QTest::qWait(50);
            EXPECT_EQ(sentCount(fake), before) << "Space and Return at " << name.toStdString() << " reached the controller";
            if (auto *box = qobject_cast<QLineEdit *>(w); box && !box->isReadOnly())
                box->setText(text);
            w->setFocus(Qt::TabFocusReason);
        }
        QTest::keyClick(w, Qt::Key_Tab);
        QCoreApplication::processEvents();
        w = QApplication::focusWidget();
        ASSERT_NE(w, nullptr) << "the focus left the window after " << name.toStdString();
        ASSERT_TRUE(window().isAncestorOf(w)) << "the focus went to " << w->window()->objectName().toStdString()
                                              << " after " << name.toStdString();
        if (w == start)
            break;
    }
    EXPECT_EQ(w, start) << "the chain does not come back to the address box:\n"
                        << stops.join(u'\n').toStdString();
    EXPECT_GT(stops.size(), 10);
}

// Shown and, on a desktop, framed and placed by the window manager: its frame has stopped moving.
static void settled(QWidget *window)
{
    QRect last;
    for (int still = 0, i = 0; i < 60 && still < 4; ++i) {
        QTest::qWait(50);
        still = window->frameGeometry() == last ? still + 1 : 0;
        last = window->frameGeometry();
    }
}

// The trend and both its dialogs stand whole on the screen's available area, whatever the font
// scale; the channel dialog also where a click near the screen's corner puts it.
TEST_F(WindowFitOnLine, TheTrendAndItsDialogsStandOnTheScreen)
{
    connectSlotController(true);
    window().hooks().mnuScope_Click();
    QPointer<gui::monitor::ScopeWindow> scope = subsystems->scopeWindow();
    ASSERT_FALSE(scope.isNull());
    settled(scope);
    const QRect area = scope->screen()->availableGeometry();
    const auto onScreen = [&](const QWidget *w) {
        return QStringLiteral("%1 at %2,%3 %4x%5 on %6x%7")
            .arg(w->objectName())
            .arg(w->frameGeometry().x())
            .arg(w->frameGeometry().y())
            .arg(w->frameGeometry().width())
            .arg(w->frameGeometry().height())
            .arg(area.width())
            .arg(area.height())
            .toStdString();
    };
    EXPECT_TRUE(area.contains(scope->frameGeometry())) << onScreen(scope);
    scope->cmdAdd()->click();
    QCoreApplication::processEvents();
    QTableWidget *grid = scope->gridChannelList();
    // A release at the grid's bottom right places the dialog past the screen's corner.
    scope->gridChannelList_MouseUp(QPoint(grid->width() - 2, grid->height() - 2));
    scope->gridChannelList_Click(1, 0);
    scope->cmdAxis()->click();
    for (QWidget *dialog : {static_cast<QWidget *>(scope->channelDialog()), static_cast<QWidget *>(scope->rangeDialog())}) {
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(waitUntil([&] { return dialog->isVisible(); }, kWaitMs));
        settled(dialog);
        EXPECT_TRUE(area.contains(dialog->frameGeometry())) << onScreen(dialog);
    }
    // Clear ends the channels: the information window of one of them closes.
    f.prompter.queueAnswer(platform::MessageAnswer::Yes);
    scope->cmdClear()->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(scope->channelDialog() && scope->channelDialog()->isVisible());
    scope->close();
}

namespace {

// The height in device pixels of the ink of `text` drawn in `font` at `ratio` device pixels per
// pixel.
int inkHeight(const QFont &font, const QString &text, qreal ratio)
{
    const QFontMetrics fm(font);
    QImage image(int(std::ceil((fm.horizontalAdvance(text) + 8) * ratio)), int(std::ceil((fm.height() + 8) * ratio)),
                 QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(4, 4 + fm.ascent(), text);
    painter.end();
    int top = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 128) {
                top = top < 0 ? y : top;
                bottom = y;
                break;
            }
        }
    }
    return top < 0 ? 0 : bottom - top + 1;
}

} // namespace

// The application font's letters are drawn as large as the places they are set at on the screen
// (a bitmap font drawn at a scaled place but unscaled stands letter-spaced: "C o n n e c t").
TEST_F(WindowFitOnLine, TheApplicationFontIsDrawnWithoutLetterSpacing)
{
    openWindow(app::ControllerKind::EthernetSlot);
    const QPushButton *connect = window().controllerFrame().cmdConnect();
    const qreal ratio = connect->devicePixelRatioF();
    const int unscaled = inkHeight(connect->font(), QStringLiteral("Connect"), 1.0);
    EXPECT_GE(inkHeight(connect->font(), QStringLiteral("Connect"), ratio), int(0.9 * unscaled * ratio))
        << "at " << ratio << " device pixels per pixel, " << connect->logicalDpiY() << " DPI";
}
