#include "gui/widgets/front_only.h"

#include <QApplication>
#include <QEvent>
#include <QTabBar>
#include <QWidget>

namespace rigwell::gui {

void FrontOnly::add(QWidget *frame)
{
    m_frames.append(frame);
    frame->installEventFilter(this);
    showFrontOnly();
}

QWidget *FrontOnly::front() const
{
    QWidget *parent = m_frames.isEmpty() || !m_frames.first() ? nullptr : m_frames.first()->parentWidget();
    if (!parent)
        return nullptr;
    // Raising moves a widget to the end of its parent's children.
    const QObjectList &children = parent->children();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        for (const QPointer<QWidget> &frame : m_frames) {
            if (frame == *it)
                return frame;
        }
    }
    return nullptr;
}

bool FrontOnly::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ZOrderChange)
        showFrontOnly();
    return QObject::eventFilter(watched, event);
}

namespace {
// The first control of `frame` that the Tab key reaches.
QWidget *firstTabStop(QWidget *frame)
{
    for (QWidget *w = frame->nextInFocusChain(); w && w != frame; w = w->nextInFocusChain()) {
        if (frame->isAncestorOf(w) && w->isVisibleTo(frame) && w->isEnabled()
            && (w->focusPolicy() & Qt::TabFocus))
            return w;
    }
    return nullptr;
}
} // namespace

void FrontOnly::showFrontOnly()
{
    QWidget *shown = front();
    // A frame hidden with the focus in it would hand it to the next control of the whole window
    // (the address box): the focus follows the frame the user brought to the front instead.
    QWidget *focus = QApplication::focusWidget();
    bool focusLeaves = false;
    for (const QPointer<QWidget> &frame : m_frames) {
        if (frame && frame != shown && focus && frame->isAncestorOf(focus))
            focusLeaves = true;
    }
    // The front one first, so the focus leaving a hidden frame finds a shown one to go to.
    if (shown && shown->isHidden()) {
        shown->show();
        // A tab bar whose captions changed while hidden keeps the sizes of the old ones.
        for (QTabBar *bar : shown->findChildren<QTabBar *>())
            bar->setElideMode(bar->elideMode());
    }
    if (focusLeaves) {
        if (QWidget *first = firstTabStop(shown))
            first->setFocus(Qt::TabFocusReason);
    }
    for (const QPointer<QWidget> &frame : m_frames) {
        if (frame && frame != shown && !frame->isHidden())
            frame->hide();
    }
}

} // namespace rigwell::gui
