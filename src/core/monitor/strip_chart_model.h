#pragma once

#include <QDateTime>
#include <QObject>

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

namespace rigwell::monitor {

// The trend window's strip chart as data: 4 tracks, 50 variables, a ring buffer of points per
// variable. The GUI's StripChartWidget draws it; the trend window drives it.
//
// Times are chart times: local date and time as days since 1899-12-30 00:00 (the design hands
// the chart such doubles); chartTimeFromDateTime/dateTimeFromChartTime convert.
// Colours are 0xRRGGBB. The design's colour values keep red in the low byte (255 is red):
// convert them with rgbFromRedLowByte.
// A point whose value is NaN is a gap: a missed sample, drawn as a break in the line.
//
// Numbers out of range (variable, track, buffer size, X span, non-finite Y settings) are refused:
// the setter returns false and changes nothing; a getter of an unknown track or variable returns
// the default of a fresh one.
//
// Pause: points keep being collected, but the view (shownChartTime, series) stays as it was at
// the pause until continue. Points that the ring overwrites meanwhile are gone from it too.
//
// Signals: `changed` once per event-loop turn after anything the view shows changed (points added
// while paused do not count), so a view repaints at most once per sampling tick. `notify` is the
// chart's one notification (`Scope_Notify`): raised, queued, when the first point arrives after
// creation or after clearData, so the window can lay out the tracks before they fill.
// `viewRevision` counts every change other than appended points and chart time: a view that
// scrolls its picture with the time draws it anew when it moved.
class StripChartModel : public QObject
{
    Q_OBJECT
public:
    static constexpr int kTrackCount = 4;
    static constexpr int kVariableCount = 50;
    static constexpr int kMinBufferSize = 2;
    static constexpr int kMaxBufferSize = 100000;
    static constexpr int kInitialBufferSize = 10000;
    static constexpr double kMinXSpanDays = 1.0 / 86400.0; // one second
    static constexpr double kMaxXSpanDays = 366.0;
    static constexpr double kInitialXSpanDays = 10.0 / 1440.0; // ten minutes
    static constexpr std::uint32_t kInitialColour = 0xFF0000;   // red, as Clear leaves them

    enum DrawMode : int {
        DrawPoints = 0, // a dot per point
        DrawSteps = 1,  // held until the next point
        DrawLines = 2,  // points joined by lines (what the trend window asks for)
    };

    struct Point {
        double time = 0;
        double value = 0;
    };

    // Read-only window on one variable's shown points, oldest first, in absolute sequence numbers
    // [begin, end) (they count the points added since the last clear). Valid until the model
    // changes.
    struct Series {
        const Point *ring = nullptr;
        std::int64_t capacity = 0;
        std::int64_t begin = 0;
        std::int64_t end = 0;

        std::int64_t size() const { return end - begin; }
        bool isEmpty() const { return end <= begin; }
        const Point &at(std::int64_t seq) const { return ring[seq % capacity]; }
        // First sequence number in [begin, end) whose time is >= time (end when none);
        // points are assumed in time order, as they are added.
        std::int64_t lowerBound(double time) const;
    };

    struct Variable {
        std::uint32_t colour = kInitialColour;
        int track = 0;
        bool visible = true;
        bool digital = false;
        int drawMode = DrawLines;
    };

    struct Track {
        double yMax = 0;
        double yMin = 0;
        double rangeMax = 0;   // values above are drawn at this level
        double rangeMin = 0;   // values below are drawn at this level
        double upperBound = 0; // top of the track's band, a fraction of the plot height (0 bottom, 1 top)
        double lowerBound = 0; // bottom of the band
        int number = 0;        // the track number setting; labelled "Track <number + 1>" like the names
    };

    explicit StripChartModel(QObject *parent = nullptr);
    ~StripChartModel() override;

    static double chartTimeFromDateTime(const QDateTime &localTime);
    static QDateTime dateTimeFromChartTime(double chartTime);
    static std::uint32_t rgbFromRedLowByte(std::uint32_t redLowByte);

    // Selection as the design's operations use it ("select variable", "select track"): plain
    // state for the trend window. An out-of-range number is refused and the selection kept.
    bool selectVariable(int variable);
    int selectedVariable() const { return m_selectedVariable; }
    bool selectTrack(int track);
    int selectedTrack() const { return m_selectedTrack; }

    // Variables.
    Variable variable(int variable) const;
    bool setColour(int variable, std::uint32_t rgb);
    bool setTrack(int variable, int track);
    bool setVisible(int variable, bool visible);
    bool setDigital(int variable, bool digital);
    bool setDrawMode(int variable, int mode);

    // Points. addPoint refuses an unknown variable or a non-finite time; a NaN value is a gap.
    bool addPoint(int variable, double time, double value);
    void setChartTime(double time);
    double chartTime() const { return m_chartTime; }   // the latest set (0 before any)
    double shownChartTime() const;                     // the right edge of the view ("now")
    bool hasChartTime() const { return m_hasChartTime; }
    void clearData();                                   // all points; settings stay
    int pointCount(int variable) const;                 // kept in its buffer, paused or not
    Series series(int variable) const;                  // the shown points
    // Variables the view draws: visible, with at least one shown point; ascending.
    std::vector<int> drawList() const;

    // Pause.
    void setPaused(bool paused);
    bool isPaused() const { return m_paused; }

    // Buffer and time axis.
    bool setBufferSize(int points); // keeps the newest points that fit
    int bufferSize() const { return m_bufferSize; }
    bool setXSpanDays(double days);
    double xSpanDays() const { return m_xSpanDays; }

    // Tracks.
    Track track(int track) const;
    bool setYMax(int track, double value);
    bool setYMin(int track, double value);
    bool setRangeMax(int track, double value);
    bool setRangeMin(int track, double value);
    bool setUpperBound(int track, double fraction);
    bool setLowerBound(int track, double fraction);
    bool setTrackNumber(int track, int number);
    double yMax(int t) const { return track(t).yMax; }
    double yMin(int t) const { return track(t).yMin; }
    double upperBound(int t) const { return track(t).upperBound; }
    double lowerBound(int t) const { return track(t).lowerBound; }

    std::uint64_t viewRevision() const { return m_viewRevision; }

signals:
    void changed();
    void notify();

private:
    struct Buffer {
        std::vector<Point> ring; // allocated at the first point
        std::int64_t total = 0;  // points added since clear
        std::int64_t first = 0;  // oldest sequence number still held (a resize may drop some)
        std::int64_t totalAtPause = 0;
    };

    static bool validVariable(int v) { return v >= 0 && v < kVariableCount; }
    static bool validTrack(int t) { return t >= 0 && t < kTrackCount; }
    static Track initialTrack(int track);
    bool setTrackValue(int track, double Track::*field, double value);
    void markChanged();
    void markViewChanged();
    void emitChanged();

    std::array<Variable, kVariableCount> m_variables{};
    std::array<Buffer, kVariableCount> m_buffers{};
    std::array<Track, kTrackCount> m_tracks{};
    int m_bufferSize = kInitialBufferSize;
    double m_xSpanDays = kInitialXSpanDays;
    double m_chartTime = 0;
    double m_chartTimeAtPause = 0;
    bool m_hasChartTime = false;
    bool m_paused = false;
    bool m_changePending = false;
    bool m_notified = false;
    int m_selectedVariable = 0;
    int m_selectedTrack = 0;
    std::uint64_t m_viewRevision = 0;
};

} // namespace rigwell::monitor
