#pragma once

#include "core/monitor/strip_chart_model.h"

#include <QColor>
#include <QWidget>

class QPainter;

namespace rigwell::gui::monitor {

// Draws a StripChartModel (the trend window's chart `Scope`): one time axis at the bottom with
// "%H:%M:%S" and "%Y/%m/%d" labels and the shown chart time at the right edge, each track in its
// band (bounds), Y ticks labelled on tracks that carry analog variables, every digital variable
// as 0/1 steps in a lane of its own within its track's band, hidden variables left out, and a
// "Paused" banner while the model is paused. Only points inside the X span are read, reduced to
// one min/max pair per pixel column. Repaints when the model says `changed`.
class StripChartWidget : public QWidget
{
    Q_OBJECT
public:
    explicit StripChartWidget(rigwell::monitor::StripChartModel &model, QWidget *parent = nullptr);

    rigwell::monitor::StripChartModel &model() const { return m_model; }

    // The banner's colour (tests look for it).
    static QColor pausedCueColour() { return QColor(0xFF, 0xA0, 0x00); }

    QSize sizeHint() const override { return {640, 360}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintChart(QPainter &painter, const QRect &area) const;

    rigwell::monitor::StripChartModel &m_model;
};

} // namespace rigwell::gui::monitor
