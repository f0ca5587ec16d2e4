// Keys and the wheel on line, in every page and dialog: Return in a box and the wheel over a box
// send the controller nothing the user did not press; the wheel over a box without the focus
// scrolls the page and leaves the box as it was.
#include "fake_window_fixture.h"

#include "gui/config/cjc_dialog.h"
#include "gui/config/controller_dialogs_view.h"
#include "gui/config/ip_filter_dialog.h"
#include "gui/config/wdt_dialog.h"
#include "gui/monitor/scope_dialogs.h"
#include "gui/monitor/scope_window.h"
#include "gui/pages/analog_page.h"
#include "gui/pages/module_pages.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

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
