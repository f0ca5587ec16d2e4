// The status box paints when its text or size changes, and then rests: a repaint that asks for
// another repaint keeps a core busy for as long as the window is open.
#include "gui/widgets/status_label.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <gtest/gtest.h>

namespace {

class CountingStatusLabel : public rigwell::gui::StatusLabel
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        ++paints;
        StatusLabel::paintEvent(event);
    }
};

void processFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

TEST(StatusLabel, PaintsOnceAChangeAndThenRests)
{
    const struct {
        const char *name;
        QString text;
    } cases[] = {
        {"short line", QStringLiteral("12:00:00 Connected.")},
        {"line that fills two lines",
         QStringLiteral("12:00:00 Default settings file not found: /opt/rigwell/program/MyProject/ModBus_3E.ini")},
        {"line elided in the middle", QStringLiteral("12:00:00 ") + QString(400, QLatin1Char('x'))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CountingStatusLabel label;
        // As the window sets up its status box: selectable text is drawn through a text document.
        label.setTextFormat(Qt::PlainText);
        label.setWordWrap(true);
        label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label.setTextInteractionFlags(Qt::TextSelectableByMouse);
        label.setFrameShape(QFrame::StyledPanel);
        label.setFrameShadow(QFrame::Sunken);
        label.resize(270, 34);
        label.setText(c.text);
        label.show();
        processFor(150);
        const int settled = label.paints;
        processFor(300);
        EXPECT_GT(settled, 0);
        EXPECT_LE(label.paints - settled, 1) << "repaints while nothing changed: " << label.paints - settled;
    }
}
