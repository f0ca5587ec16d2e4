#pragma once

#include "core/monitor/strip_chart_model.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QRegion>
#include <QWidget>

#include <array>
#include <cstdint>
#include <vector>

class QPainter;

namespace rigwell::gui::monitor {

// Draws a StripChartModel (the trend window's chart `Scope`): one time axis at the bottom with
// "%H:%M:%S" and "%Y/%m/%d" labels and the shown chart time in the plot's last pixel column, each
// track in its band (bounds), Y ticks labelled on tracks that carry analog variables, every
// digital variable as 0/1 steps in a lane of its own within its track's band, hidden variables
// left out, and a "Paused" banner while the model is paused. Points are reduced to one min/max
// pair per pixel column.
//
// Pixel columns are fixed slices of time (the X span divided by the plot width), so a picture
// moves by whole columns as time goes on: the widget keeps its picture and, when the model only
// gained points and time, scrolls it by the columns that passed and draws only the columns that
// changed and the time labels. Anything else (size, font, span, ranges, tracks, colours,
// visibility, pause, clear, points dropped from a buffer while in view) draws it whole. Both
// ways give the same pixels.
class StripChartWidget : public QWidget
{
    Q_OBJECT
public:
    explicit StripChartWidget(rigwell::monitor::StripChartModel &model, QWidget *parent = nullptr);

    rigwell::monitor::StripChartModel &model() const { return m_model; }

    // The banner's colour (tests look for it).
    static QColor pausedCueColour() { return QColor(0xFF, 0xA0, 0x00); }

    QSize sizeHint() const override { return {640, 360}; }

    // Where the plot lies at the current size, and the pixel column that shows chart time `time`
    // in the current view (outside the plot when the time is not shown).
    QRect plotRect() const;
    int xOfChartTime(double time) const;
    // Pictures drawn whole since creation (the others were scrolled).
    int wholePaints() const { return m_wholePaints; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Layout
    {
        QRect area, plot;
        int lineHeight = 0, leftMargin = 0, timeLabelWidth = 0;
        double pixelsPerDay = 0;
        int pieceColumns = 1; // longest piece a line is drawn in, so no piece leaves the widget
        std::vector<int> drawn;
        std::array<int, rigwell::monitor::StripChartModel::kTrackCount> digitalCount{};
        std::array<bool, rigwell::monitor::StripChartModel::kTrackCount> hasAnalog{};
        std::array<int, rigwell::monitor::StripChartModel::kVariableCount> lane{};
        std::array<QRectF, rigwell::monitor::StripChartModel::kTrackCount> bands;

        bool drawable() const { return plot.width() >= 4 && plot.height() >= 4; }
    };

    Layout layout() const;
    std::int64_t rightColumn(const Layout &l) const;
    void paintChart(QPainter &painter, const Layout &l, std::int64_t right, const QRect &clip) const;
    void paintVariable(QPainter &painter, const Layout &l, std::int64_t right, int v, std::int64_t fromColumn) const;
    // Brings the picture up to date with the model; returns what changed in it.
    QRegion bringUpToDate();
    void paintWhole();
    bool scrollAndPaint(QRegion &changed);
    void keepSeries();
    void modelChanged();

    rigwell::monitor::StripChartModel &m_model;
    QImage m_picture;
    QImage m_scratch; // where changed columns are drawn before they are copied into the picture
    bool m_pictureValid = false;
    Layout m_layout;
    std::uint64_t m_revision = 0;
    std::int64_t m_right = 0;
    std::array<std::int64_t, rigwell::monitor::StripChartModel::kVariableCount> m_begin{}, m_end{};
    int m_wholePaints = 0;
};

} // namespace rigwell::gui::monitor
