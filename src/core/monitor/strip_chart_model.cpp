/*
 * Holds a ring buffer of (time, value) points for each chart variable, with each variable's
 * display settings and each track's axis layout, and tells viewers of changes through one queued
 * `changed` signal per burst of updates. `addPoint` stores each point at its sequence number
 * modulo the ring capacity. `series` exposes the live window of sequence numbers, frozen at the
 * pause totals while paused. Setters that alter what is drawn bump `m_viewRevision` through
 * `markViewChanged`. New data only schedules `changed`, and not at all while paused.
 */
#include "core/monitor/strip_chart_model.h"

#include <QDate>
#include <QTime>

#include <algorithm>
#include <cmath>

namespace rigwell::monitor {

namespace {

constexpr double kMsPerDay = 86400000.0;

std::int64_t chartEpochJulianDay()
{
    return QDate(1899, 12, 30).toJulianDay();
}

} // namespace

// Binary search over sequence numbers [begin, end) for the first point whose time is not less than
// `time`; it returns `end` when every point is earlier, and it relies on times not decreasing
// across the window.
std::int64_t StripChartModel::Series::lowerBound(double time) const
{
    std::int64_t lo = begin;
    std::int64_t hi = end;
    while (lo < hi) {
        const std::int64_t mid = lo + (hi - lo) / 2;
        if (at(mid).time < time)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

StripChartModel::StripChartModel(QObject *parent) : QObject(parent)
{
    for (int t = 0; t < kTrackCount; ++t)
        m_tracks[t] = initialTrack(t);
}

StripChartModel::~StripChartModel() = default;

// Track 0 (analog) takes the upper two thirds; the digital tracks get a tenth each below it,
// the layout the trend window's notification asks for anyway.
StripChartModel::Track StripChartModel::initialTrack(int track)
{
    Track t;
    t.number = track;
    if (track == 0) {
        t.yMax = t.rangeMax = 100.0;
        t.yMin = t.rangeMin = 0.0;
        t.upperBound = 1.0;
        t.lowerBound = 0.32;
    } else {
        t.yMax = t.rangeMax = 1.25;
        t.yMin = t.rangeMin = -0.25;
        // The last track (number kTrackCount - 1) gets the band 0.0 to 0.1, and each earlier track
        // sits a tenth higher.
        t.upperBound = 0.1 * (kTrackCount - track);
        t.lowerBound = t.upperBound - 0.1;
    }
    return t;
}

double StripChartModel::chartTimeFromDateTime(const QDateTime &localTime)
{
    // Converting first makes a UTC or offset time yield the local calendar day and clock reading.
    const QDateTime local = localTime.toLocalTime();
    const double days = double(local.date().toJulianDay() - chartEpochJulianDay());
    // Noon on the day after the epoch gives 1 + 43200000 / 86400000 = 1.5.
    return days + local.time().msecsSinceStartOfDay() / kMsPerDay;
}

QDateTime StripChartModel::dateTimeFromChartTime(double chartTime)
{
    // Flooring keeps the fraction positive for negative times: -0.25 gives day -1 with fraction
    // 0.75, that is 18:00 on the day before the epoch.
    double whole = std::floor(chartTime);
    auto ms = std::llround((chartTime - whole) * kMsPerDay);
    if (ms >= std::llround(kMsPerDay)) { // rounding reached the next midnight
        whole += 1;
        ms = 0;
    }
    const QDate date = QDate::fromJulianDay(chartEpochJulianDay() + std::int64_t(whole));
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms)));
}

std::uint32_t StripChartModel::rgbFromRedLowByte(std::uint32_t redLowByte)
{
    // Swaps the low and third bytes, keeps the middle byte and drops any bits above 24: 0x0000FF
    // becomes 0xFF0000.
    return ((redLowByte & 0xFF) << 16) | (redLowByte & 0xFF00) | ((redLowByte >> 16) & 0xFF);
}

bool StripChartModel::selectVariable(int variable)
{
    if (!validVariable(variable))
        return false;
    m_selectedVariable = variable;
    return true;
}

bool StripChartModel::selectTrack(int track)
{
    if (!validTrack(track))
        return false;
    m_selectedTrack = track;
    return true;
}

StripChartModel::Variable StripChartModel::variable(int variable) const
{
    return validVariable(variable) ? m_variables[variable] : Variable{};
}

bool StripChartModel::setColour(int variable, std::uint32_t rgb)
{
    // Only 24-bit colours are accepted.
    if (!validVariable(variable) || rgb > 0xFFFFFF)
        return false;
    m_variables[variable].colour = rgb;
    markViewChanged();
    return true;
}

bool StripChartModel::setTrack(int variable, int track)
{
    if (!validVariable(variable) || !validTrack(track))
        return false;
    m_variables[variable].track = track;
    markViewChanged();
    return true;
}

bool StripChartModel::setVisible(int variable, bool visible)
{
    if (!validVariable(variable))
        return false;
    m_variables[variable].visible = visible;
    markViewChanged();
    return true;
}

bool StripChartModel::setDigital(int variable, bool digital)
{
    if (!validVariable(variable))
        return false;
    m_variables[variable].digital = digital;
    markViewChanged();
    return true;
}

bool StripChartModel::setDrawMode(int variable, int mode)
{
    if (!validVariable(variable) || mode < DrawPoints || mode > DrawLines)
        return false;
    m_variables[variable].drawMode = mode;
    markViewChanged();
    return true;
}

bool StripChartModel::addPoint(int variable, double time, double value)
{
    // Only the time is checked; a NaN or infinite value is stored as given.
    if (!validVariable(variable) || !std::isfinite(time))
        return false;
    Buffer &b = m_buffers[variable];
    // The ring is allocated at the current buffer size on the variable's first point.
    if (b.ring.empty())
        b.ring.resize(std::size_t(m_bufferSize));
    b.ring[std::size_t(b.total % std::int64_t(b.ring.size()))] = Point{time, value};
    ++b.total;
    // `first` rises so at most one ring of points stays live: with capacity 4, after 6 points
    // total is 6 and first is 2.
    b.first = std::max(b.first, b.total - std::int64_t(b.ring.size()));
    // `notify` is queued once per data run; only `clearData` resets `m_notified`.
    if (!m_notified) {
        m_notified = true;
        QMetaObject::invokeMethod(this, &StripChartModel::notify, Qt::QueuedConnection);
    }
    // While paused, new data raises no `changed`, since the shown window is frozen.
    if (!m_paused)
        markChanged();
    return true;
}

void StripChartModel::setChartTime(double time)
{
    if (!std::isfinite(time))
        return;
    m_chartTime = time;
    m_hasChartTime = true;
    if (!m_paused)
        markChanged();
}

double StripChartModel::shownChartTime() const
{
    return m_paused ? m_chartTimeAtPause : m_chartTime;
}

void StripChartModel::clearData()
{
    // The rings stay allocated; the old points fall outside [first, total) and are overwritten by
    // later ones.
    for (Buffer &b : m_buffers) {
        b.total = 0;
        b.first = 0;
        b.totalAtPause = 0;
    }
    m_notified = false;
    markViewChanged();
}

int StripChartModel::pointCount(int variable) const
{
    if (!validVariable(variable))
        return 0;
    const Buffer &b = m_buffers[variable];
    // Counts live points regardless of pause.
    return int(b.total - b.first);
}

StripChartModel::Series StripChartModel::series(int variable) const
{
    Series s;
    if (!validVariable(variable))
        return s;
    const Buffer &b = m_buffers[variable];
    if (b.ring.empty())
        return s;
    // The series points into the buffer's storage, so a later `setBufferSize` leaves it dangling.
    s.ring = b.ring.data();
    s.capacity = std::int64_t(b.ring.size());
    s.end = m_paused ? b.totalAtPause : b.total;
    // Points overwritten since the pause are gone from the shown state as well.
    s.begin = std::min(s.end, b.first);
    return s;
}

std::vector<int> StripChartModel::drawList() const
{
    std::vector<int> list;
    // Visible variables with a non-empty shown series, in index order.
    for (int v = 0; v < kVariableCount; ++v) {
        if (m_variables[v].visible && !series(v).isEmpty())
            list.push_back(v);
    }
    return list;
}

void StripChartModel::setPaused(bool paused)
{
    // A repeated call with the same state returns here, so the pause snapshot is not overwritten.
    if (paused == m_paused)
        return;
    m_paused = paused;
    if (paused) {
        for (Buffer &b : m_buffers)
            b.totalAtPause = b.total;
        // Resuming restores nothing; the shown state simply returns to the live totals and time.
        m_chartTimeAtPause = m_chartTime;
    }
    markViewChanged();
}

bool StripChartModel::setBufferSize(int points)
{
    if (points < kMinBufferSize || points > kMaxBufferSize)
        return false;
    if (points == m_bufferSize)
        return true;
    // Each point sits at its sequence number modulo the capacity, so a new ring is refilled.
    for (Buffer &b : m_buffers) {
        // A variable with no points yet gets the new size when its first point arrives.
        if (b.ring.empty())
            continue;
        const std::int64_t oldCapacity = std::int64_t(b.ring.size());
        // Keeps the newest points that fit both rings: total 10, old capacity 4, new 8 keeps 4,
        // and sequences 6 to 9 land in slots 6, 7, 0, 1 with first set to 6.
        const std::int64_t kept = std::min({b.total, oldCapacity, std::int64_t(points)});
        std::vector<Point> ring(static_cast<std::size_t>(points));
        for (std::int64_t seq = b.total - kept; seq < b.total; ++seq)
            ring[std::size_t(seq % points)] = b.ring[std::size_t(seq % oldCapacity)];
        b.ring.swap(ring);
        b.first = b.total - kept;
    }
    m_bufferSize = points;
    markViewChanged();
    return true;
}

bool StripChartModel::setXSpanDays(double days)
{
    // Written as a negated range test so that NaN is rejected too.
    if (!(days >= kMinXSpanDays && days <= kMaxXSpanDays))
        return false;
    m_xSpanDays = days;
    markViewChanged();
    return true;
}

StripChartModel::Track StripChartModel::track(int track) const
{
    // An invalid track yields track 0's initial layout, not any stored track.
    return validTrack(track) ? m_tracks[track] : initialTrack(0);
}

// The member pointer picks which bound is written, so the six setters below share one check and
// notification.
bool StripChartModel::setTrackValue(int track, double Track::*field, double value)
{
    if (!validTrack(track) || !std::isfinite(value))
        return false;
    m_tracks[track].*field = value;
    markViewChanged();
    return true;
}

bool StripChartModel::setYMax(int track, double value) { return setTrackValue(track, &Track::yMax, value); }
bool StripChartModel::setYMin(int track, double value) { return setTrackValue(track, &Track::yMin, value); }
bool StripChartModel::setRangeMax(int track, double value) { return setTrackValue(track, &Track::rangeMax, value); }
bool StripChartModel::setRangeMin(int track, double value) { return setTrackValue(track, &Track::rangeMin, value); }
bool StripChartModel::setUpperBound(int track, double fraction) { return setTrackValue(track, &Track::upperBound, fraction); }
bool StripChartModel::setLowerBound(int track, double fraction) { return setTrackValue(track, &Track::lowerBound, fraction); }

bool StripChartModel::setTrackNumber(int track, int number)
{
    if (!validTrack(track))
        return false;
    m_tracks[track].number = number;
    markViewChanged();
    return true;
}

void StripChartModel::markChanged()
{
    // Coalesces marks: while an emit is queued, further marks add nothing.
    if (m_changePending)
        return;
    m_changePending = true;
    QMetaObject::invokeMethod(this, &StripChartModel::emitChanged, Qt::QueuedConnection);
}

void StripChartModel::markViewChanged()
{
    ++m_viewRevision;
    markChanged();
}

void StripChartModel::emitChanged()
{
    // The flag is cleared before emitting, so a slot that marks again schedules a fresh signal.
    m_changePending = false;
    emit changed();
}

} // namespace rigwell::monitor
