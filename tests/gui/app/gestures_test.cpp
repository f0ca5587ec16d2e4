// Keys, clicks and the wheel on line, in every page and dialog: Return in a box and the wheel over
// a box send the controller nothing the user did not press; the wheel over a box without the
// focus scrolls the page and leaves the box as it was. On a page that scrolls, a click acts where
// it was pressed and the wheel goes on scrolling past the box that has the focus.
#include "fake_window_fixture.h"

#include "core/io_tables/io_table_model.h"
#include "gui/config/cjc_dialog.h"
#include "gui/config/controller_dialogs_view.h"
#include "gui/config/ip_filter_dialog.h"
#include "gui/config/wdt_dialog.h"
#include "gui/monitor/io_tables_view.h"
#include "gui/monitor/scope_dialogs.h"
#include "gui/monitor/scope_window.h"
#include "gui/monitor/tag_cell_editor.h"
#include "gui/pages/analog_page.h"
#include "gui/pages/module_pages.h"
#include "gui/widgets/wheel_guard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <QWheelEvent>

#include <algorithm>

using namespace rigwell;
using rigwell::link_ethernet::testing::waitUntil;

namespace {

constexpr int kWaitMs = 15000;

class Gestures : public rigwell::testing::FakeWindowFixture
{
protected:
    // What the controller was sent that changes something: console commands other than the
    // reads, settings frames, alias datagrams and Modbus writes. The reads the windows repeat by
    // themselves (monitoring, the trend's samples, the CJC value) are no gesture's.
    qsizetype sent() const
    {
        static const QRegularExpression read(QStringLiteral("^\\d+!(get|read|id)"),
                                             QRegularExpression::CaseInsensitiveOption);
        qsizetype n = fake.console.frameLog.size() + fake.console.aliasLog.size();
        for (const QString &command : fake.console.commandLog)
            n += !read.match(command).hasMatch();
        for (const auto &request : fake.controller.requestLog())
            n += request.function == 5 || request.function == 6 || request.function == 15 || request.function == 16;
        return n;
    }
    // Everything the controller was sent.
    qsizetype traffic() const
    {
        return fake.console.commandLog.size() + fake.console.frameLog.size() + fake.console.aliasLog.size()
            + fake.controller.requestLog().size();
    }
    // Until the controller has been sent nothing for a while: the read-outs are over.
    void quiet()
    {
        qsizetype last = traffic();
        for (int still = 0, i = 0; i < 100 && still < 3; ++i) {
            QTest::qWait(50);
            still = traffic() == last ? still + 1 : 0;
            last = traffic();
        }
    }
    void connectSlotController()
    {
        fake.controller.setSlotModels({"34017", "3556", "3580", "3590", "34024U", "34019Z", "3550", "34051"});
        openWindow(app::ControllerKind::EthernetSlot);
        ASSERT_TRUE(connectToFake(kWaitMs));
        ASSERT_EQ(ctx().state.TotalSlot, 8);
        quiet();
    }
    // Return in every box of `root` and the wheel over each; `own` is the box whose Return
    // presses the dialog's own button for it (checked apart).
    void walk(QWidget &root, const QString &where, const QWidget *own = nullptr)
    {
        QScrollArea *scroll = qobject_cast<QScrollArea *>(window().centralWidget());
        int walked = 0;
        for (QWidget *box : boxes(root)) {
            if (!box->isVisible() || !box->isEnabled() || box == own)
                continue;
            ++walked;
            const QString name = where + u' ' + box->objectName() + u' ' + QLatin1String(box->metaObject()->className());
            root.window()->activateWindow();
            QApplication::setActiveWindow(root.window());
            if (QWidget *focus = QApplication::focusWidget(); focus && (focus == box || box->isAncestorOf(focus)))
                focus->clearFocus();
            const qsizetype before = sent();
            const QString value = valueOf(box);
            // A text box lets the turn go on to the page itself; a combo or spin box would take it.
            const bool takesTurns = !qobject_cast<QLineEdit *>(box);
            QScrollBar *bar = takesTurns && scroll && scroll->widget()->isAncestorOf(box) ? scroll->verticalScrollBar()
                                                                                         : nullptr;
            if (bar)
                bar->setValue(bar->minimum());
            turnWheel(box);
            EXPECT_EQ(valueOf(box), value) << "the wheel changed " << name.toStdString();
            if (bar && bar->maximum() > bar->minimum())
                EXPECT_GT(bar->value(), bar->minimum()) << "the wheel over " << name.toStdString() << " left the page";

            box->setFocus(Qt::TabFocusReason);
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : box, Qt::Key_Return);
            closePopups();
            QTest::qWait(50);
            EXPECT_EQ(sent(), before) << "Return or the wheel at " << name.toStdString() << " reached the controller";
            if (auto *line = qobject_cast<QLineEdit *>(box); line && !line->isReadOnly())
                line->setText(value);
        }
        EXPECT_GT(walked, 0) << where.toStdString() << " has no box";
    }

    static QList<QWidget *> boxes(QWidget &root)
    {
        QList<QWidget *> out;
        for (QWidget *w : root.findChildren<QWidget *>()) {
            // The editor inside a combo or spin box is walked as its box.
            const QWidget *parent = w->parentWidget();
            if (qobject_cast<QLineEdit *>(w)
                && (qobject_cast<const QComboBox *>(parent) || qobject_cast<const QAbstractSpinBox *>(parent)))
                continue;
            if (qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QLineEdit *>(w))
                out << w;
        }
        return out;
    }
    static QString valueOf(QWidget *box)
    {
        if (auto *combo = qobject_cast<QComboBox *>(box))
            return QString::number(combo->currentIndex()) + u'|' + combo->currentText();
        if (auto *spin = qobject_cast<QAbstractSpinBox *>(box))
            return spin->text();
        return static_cast<QLineEdit *>(box)->text();
    }
    // One notch down over the middle of `box`, the box without the focus.
    static void turnWheel(QWidget *box)
    {
        const QPointF local = QRectF(box->rect()).center();
        QWheelEvent turn(local, box->mapToGlobal(local), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(box, &turn);
        QCoreApplication::processEvents();
    }
    // The main window's page, which scrolls on a screen lower than the window (a 768-pixel
    // screen at 120 or 144 DPI).
    QScrollArea *page() { return qobject_cast<QScrollArea *>(window().centralWidget()); }
    // What is under the pointer at `global`, as the window system finds it.
    QWidget *under(const QPoint &global) { return window().childAt(window().mapFromGlobal(global)); }
    // Left clicks at `global`, the last `clicks` - 1 of them double-clicks. A press goes to what
    // is under the pointer; its release to the same widget (the press grabs the mouse), where the
    // pointer is then over it.
    void clickAt(const QPoint &global, int clicks)
    {
        for (int click = 0; click < clicks; ++click) {
            QWidget *target = under(global);
            ASSERT_NE(target, nullptr);
            QTest::mousePress(target, Qt::LeftButton, {}, target->mapFromGlobal(global));
            if (click > 0) {
                const QPointF local = target->mapFromGlobal(QPointF(global));
                QMouseEvent twice(QEvent::MouseButtonDblClick, local, QPointF(global), Qt::LeftButton,
                                  Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(target, &twice);
            }
            QCoreApplication::processEvents();
            QTest::mouseRelease(target, Qt::LeftButton, {}, target->mapFromGlobal(global));
        }
    }
    // One notch down at `global`, delivered as the window system delivers it: to the widget
    // under the pointer, then up its parents until one takes it. The widget that got it first.
    QWidget *turnWheelAt(const QPoint &global)
    {
        QWidget *first = under(global);
        for (QWidget *w = first; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
            QWheelEvent turn(w->mapFromGlobal(QPointF(global)), QPointF(global), QPoint(), QPoint(0, -120),
                             Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(w, &turn);
            if (turn.isAccepted())
                break;
        }
        QCoreApplication::processEvents();
        return first;
    }
    static void closePopups()
    {
        QCoreApplication::processEvents();
        while (QWidget *popup = QApplication::activePopupWidget()) {
            popup->close();
            QCoreApplication::processEvents();
        }
    }
};

} // namespace

// Every module page, the watchdog, whitelist and CJC dialogs, the trend and its two dialogs.
TEST_F(Gestures, ReturnAndTheWheelInEveryBoxSendNothingUnasked)
{
    connectSlotController();
    for (int slot = 0; slot < 8; ++slot) {
        window().slotPanel().optSlot_Click(slot);
        quiet();
        walk(window(), QStringLiteral("page of slot %1").arg(slot));
    }

    gui::ControllerDialogsView &dialogs = subsystems->controllerDialogsView();
    dialogs.cmdWDT()->click();
    ASSERT_TRUE(waitUntil([&] { return dialogs.wdtDialog() && dialogs.wdtDialog()->isVisible(); }, kWaitMs));
    quiet();
    walk(*dialogs.wdtDialog(), QStringLiteral("the watchdog dialog"), dialogs.wdtDialog()->txtWDTTimer());
    dialogs.wdtDialog()->close();

    dialogs.cmdIPFilter()->click();
    ASSERT_TRUE(waitUntil([&] { return window().ipFilterDialog()->isVisible(); }, kWaitMs));
    quiet();
    walk(*window().ipFilterDialog(), QStringLiteral("the whitelist dialog"));
    window().ipFilterDialog()->close();

    window().slotPanel().optSlot_Click(5);
    quiet();
    window().modulePages().analog().cmdCJC()->click();
    ASSERT_TRUE(waitUntil([&] { return subsystems->cjcView().dialog() && subsystems->cjcView().dialog()->isVisible(); },
                          kWaitMs));
    quiet();
    walk(*subsystems->cjcView().dialog(), QStringLiteral("the CJC dialog"));
    subsystems->cjcView().dialog()->close();
    quiet();

    window().hooks().mnuScope_Click();
    QPointer<gui::monitor::ScopeWindow> scope = subsystems->scopeWindow();
    ASSERT_FALSE(scope.isNull());
    scope->cmdAdd()->click();
    scope->gridChannelList_Click(1, 0);
    scope->cmdAxis()->click();
    ASSERT_NE(scope->channelDialog(), nullptr);
    ASSERT_NE(scope->rangeDialog(), nullptr);
    quiet();
    walk(*scope, QStringLiteral("the trend"));
    walk(*scope->rangeDialog(), QStringLiteral("the trend's range dialog"));
    scope->close();
}

// Return in the watchdog time box sets the time and clears no count; each Clear asks first.
TEST_F(Gestures, ReturnInTheWatchdogTimeSetsItAndAClearAsksFirst)
{
    const quint16 block[] = {3, 4, 30, 2};
    for (int i = 0; i < 4; ++i)
        fake.controller.setHoldingRegister(316 + i, block[i]);
    connectSlotController();
    gui::ControllerDialogsView &dialogs = subsystems->controllerDialogsView();
    dialogs.cmdWDT()->click();
    gui::frmWDT *dialog = dialogs.wdtDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(waitUntil([&] { return dialog->txtWDTTimer()->text() == QLatin1String("30"); }, kWaitMs));
    dialog->activateWindow();
    QApplication::setActiveWindow(dialog);
    dialog->txtWDTTimer()->setFocus();
    dialog->txtWDTTimer()->selectAll();
    QTest::keyClicks(dialog->txtWDTTimer(), QStringLiteral("60"));
    QTest::keyClick(dialog->txtWDTTimer(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return fake.controller.holdingRegister(318) == 60; }, kWaitMs));
    EXPECT_EQ(fake.controller.holdingRegister(317), 4);
    EXPECT_EQ(fake.controller.holdingRegister(319), 2);
    EXPECT_TRUE(dialog->isVisible());

    // A Clear the user does not confirm sends nothing; confirmed, it clears.
    struct Clear
    {
        QPushButton *button;
        int reg;
    };
    for (const Clear &c : {Clear{dialog->cmdCPUResetEventsClear(), 317}, Clear{dialog->cmdWDTEventCountClear(), 319}}) {
        const qsizetype asked = f.prompter.prompts().size();
        quiet();
        const qsizetype before = sent();
        f.prompter.queueAnswer(platform::MessageAnswer::No);
        c.button->click();
        EXPECT_EQ(f.prompter.prompts().size(), asked + 1) << c.reg;
        EXPECT_EQ(sent(), before) << c.reg;
        EXPECT_NE(fake.controller.holdingRegister(c.reg), 0) << c.reg;
        f.prompter.queueAnswer(platform::MessageAnswer::Yes);
        c.button->click();
        EXPECT_EQ(fake.controller.holdingRegister(c.reg), 0) << c.reg;
    }
}

// A click on a Tag cell of a scrolled page whose table does not have the focus edits the row it
// was pressed on: the focus the press gives the table does not scroll the page, and the editor
// opens where press and release (or both clicks of a double-click) hit the same cell.
TEST_F(Gestures, AClickOnATagCellEditsTheRowUnderThePress)
{
    using io_tables::IoTable;
    using io_tables::MappingColumns;
    connectSlotController();
    QScrollArea *scroll = page();
    QScrollBar *bar = scroll->verticalScrollBar();
    if (bar->maximum() == bar->minimum())
        GTEST_SKIP() << "the page does not scroll on this screen";
    auto *tables = window().findChild<gui::monitor::IoTablesView *>();
    ASSERT_NE(tables, nullptr);
    QTreeView *view = tables->table(IoTable::DI);
    window().findChild<QTabWidget *>(QStringLiteral("sstExport"))->setCurrentWidget(view);
    ASSERT_GT(view->model()->rowCount(), 12);
    QList<std::pair<int, QString>> commits;
    QObject::connect(tables, &gui::monitor::IoTablesView::tableEditCommitted, tables,
                     [&](IoTable table, int row, int column, const QString &text) {
                         if (table == IoTable::DI && column == MappingColumns::Tag)
                             commits.push_back({row, text});
                         else
                             ADD_FAILURE() << "edited table " << int(table) << " column " << column;
                     });
    constexpr int kRow = 3;
    const QModelIndex cell = view->model()->index(kRow, MappingColumns::Tag);
    for (int clicks : {1, 2}) {
        SCOPED_TRACE(clicks);
        commits.clear();
        // A box of the module page has the focus; the page shows the table's first rows at its
        // bottom.
        window().modulePages().analog().cboRangeCode(0)->setFocus(Qt::TabFocusReason);
        view->verticalScrollBar()->setValue(0);
        view->scrollTo(cell);
        const int rowBottom =
            view->viewport()->mapTo(scroll->widget(), view->visualRect(view->model()->index(kRow + 1, 0)).bottomLeft()).y();
        const int shown = std::max(0, rowBottom + 2 - scroll->viewport()->height());
        const int tableBottom = view->mapTo(scroll->widget(), QPoint(0, view->height())).y();
        ASSERT_GT(tableBottom, shown + scroll->viewport()->height() + 50) << "the page shows the whole table";
        bar->setValue(shown);
        QCoreApplication::processEvents();
        const QPoint pointer = view->viewport()->mapToGlobal(view->visualRect(cell).center());
        ASSERT_EQ(under(pointer), view->viewport());

        clickAt(pointer, clicks);
        EXPECT_EQ(bar->value(), shown) << "the press scrolled the page";
        QLineEdit *editor = tables->tagEditor(IoTable::DI)->lineEdit();
        ASSERT_TRUE(editor->isVisible());
        EXPECT_EQ(editor->geometry(), view->visualRect(cell));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("TAGQ"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ASSERT_EQ(commits.size(), 1);
        EXPECT_EQ(commits.first().first, kRow);
        EXPECT_TRUE(commits.first().second.endsWith(QLatin1String("TAGQ"))) << commits.first().second.toStdString();
    }
}

// The wheel goes on scrolling the page it began to scroll when a box comes under the pointer,
// also the box that keeps the focus after a pick; a box takes the wheel only when a turn begins
// over it while it has the focus.
TEST_F(Gestures, TheWheelScrollsThePagePastTheFocusedBox)
{
    connectSlotController();
    window().slotPanel().optSlot_Click(0);
    quiet();
    QScrollBar *bar = page()->verticalScrollBar();
    if (bar->maximum() == bar->minimum())
        GTEST_SKIP() << "the page does not scroll on this screen";
    gui::AnalogPage &analog = window().modulePages().analog();
    // How far one notch moves the page.
    bar->setValue(0);
    gui::pauseWheel();
    turnWheelAt(analog.lbChannel(0)->mapToGlobal(analog.lbChannel(0)->rect().center()));
    const int notch = bar->value();
    ASSERT_GT(notch, 0) << "the wheel does not scroll the page";
    if (bar->maximum() < 2 * notch)
        GTEST_SKIP() << "the page scrolls less than two notches on this screen";

    for (QWidget *box : {static_cast<QWidget *>(analog.cboRangeCode(3)), static_cast<QWidget *>(analog.updownAIO_Offset(3))}) {
        const QString name = box->objectName();
        SCOPED_TRACE(name.toStdString());
        bar->setValue(0);
        QCoreApplication::processEvents();
        box->setFocus(Qt::MouseFocusReason); // picked with the mouse: the box keeps the focus
        ASSERT_TRUE(box->hasFocus());
        const QString value = valueOf(box);
        // The pointer above the box, where one notch down brings it.
        const QPoint pointer = box->mapToGlobal(box->rect().center()) - QPoint(0, notch);
        ASSERT_TRUE(page()->viewport()->rect().contains(page()->viewport()->mapFromGlobal(pointer)));
        gui::pauseWheel();
        bool overTheBox = false;
        for (int turn = 0; turn < 3; ++turn) {
            QWidget *first = turnWheelAt(pointer);
            overTheBox = overTheBox || first == box || box->isAncestorOf(first);
        }
        ASSERT_TRUE(overTheBox) << "the page did not bring the box under the pointer";
        EXPECT_EQ(valueOf(box), value) << "the wheel changed the focused box it scrolled to";
        EXPECT_FALSE(ctx().session.Edits.any());
        EXPECT_GT(bar->value(), notch) << "the page stopped scrolling";

        // A turn begun over the focused box turns it.
        gui::pauseWheel();
        box->setFocus(Qt::MouseFocusReason);
        const QPoint onBox = box->mapToGlobal(box->rect().center());
        const int before = bar->value();
        turnWheelAt(onBox);
        EXPECT_NE(valueOf(box), value);
        EXPECT_EQ(bar->value(), before);
        ctx().session.Edits.clear();
        emit ctx().events.rangeEditsEnded(0);
    }
}
