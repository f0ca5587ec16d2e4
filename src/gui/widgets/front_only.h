#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

namespace rigwell::gui {

// Sibling frames that share one place, the one brought to the front (raised last) being the one
// shown: the others are hidden, not only covered, so neither the focus chain nor a key press can
// reach a control the user cannot see. Members keep being brought to the front with raise().
class FrontOnly : public QObject
{
    Q_OBJECT
public:
    explicit FrontOnly(QObject *parent = nullptr) : QObject(parent) {}

    // Adds a frame of the same parent and shows only the front one.
    void add(QWidget *frame);
    // The member raised last, or null.
    QWidget *front() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showFrontOnly();

    QList<QPointer<QWidget>> m_frames;
};

} // namespace rigwell::gui
