/*
 * Emulates a serial line between two pty ends on its own thread. run() reads each end, gives every
 * byte its wire time after the previous one in its direction, and writes it to the other end once
 * due, grouping the slave's bytes as the LineModel says. Each byte read is stamped into a log
 * shared with takeLog() under a mutex, while a private copy lets send times be stamped after the
 * shared log was taken. stop() wakes the thread through a pipe, joins it and closes the
 * descriptors.
 */
#include "support/line_relay.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <utility>

namespace rigwell::testing {

namespace {

// Raw mode so the pty passes every byte unchanged, with no echo, line editing or newline
// translation; nonblocking so a read never stalls the loop. If its settings cannot be read, the
// descriptor is returned as it is.
int openRaw(const QString &path)
{
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    termios tio{};
    if (tcgetattr(fd, &tio) == 0) {
        cfmakeraw(&tio);
        tcsetattr(fd, TCSANOW, &tio);
    }
    return fd;
}

struct Pending
{
    // Position in run()'s private log, used to stamp the send time; unused for echo entries.
    size_t logIndex = 0;
    qint64 dueNs = 0;
    bool echo = false; // a copy of the master's byte heard back, or a glued frame; not in the log
    unsigned char value = 0;
};

// When the master's side hands over what it has heard: the bytes due by then, in pieces.
qint64 nextHandOver(const std::deque<Pending> &queue, const LineModel &model, qint64 characterNs, qint64 originNs)
{
    if (queue.empty())
        return -1;
    qint64 at = queue.front().dueNs;
    if (model.pieceBytes > 0 && model.tickUs == 0) {
        // A FIFO: when it is full, or 4 characters after the last byte came into it.
        const size_t full = size_t(model.pieceBytes);
        // With pieceBytes 14 and 20 bytes queued, the piece goes when the 14th is due; with 5
        // queued, 4 character times after the 5th, at least 4 us.
        at = queue.size() >= full ? queue[full - 1].dueNs : queue.back().dueNs + 4 * std::max<qint64>(characterNs, 1000);
    }
    if (model.tickUs > 0) {
        const qint64 tick = qint64(model.tickUs) * 1000;
        // Rounds up to the next tick counted from the origin: a 1 ms tick and 2.3 ms after the
        // origin give 3 ms.
        at = originNs + (std::max<qint64>(at - originNs, 0) + tick - 1) / tick * tick;
    }
    return at;
}

} // namespace

LineRelay::~LineRelay() { stop(); }

qint64 LineRelay::nowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

bool LineRelay::start(const QString &masterEnd, const QString &slaveEnd, int baud, int bitsPerCharacter,
                      const LineModel &model)
{
    m_model = model;
    m_masterFd = openRaw(masterEnd);
    m_slaveFd = openRaw(slaveEnd);
    if (m_masterFd < 0 || m_slaveFd < 0 || pipe2(m_wakeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        stop();
        return false;
    }
    // 10 bits at 9600 baud give 1,041,666 ns per character; baud 0 gives 0, so each byte is due as
    // soon as it is read.
    m_characterNs = baud > 0 ? qint64(bitsPerCharacter) * 1'000'000'000 / baud : 0;
    m_stop = false;
    m_thread = std::thread([this] { run(); });
    return true;
}

void LineRelay::stop()
{
    if (m_thread.joinable()) {
        // The byte on the wake pipe makes ppoll return at once, even when it waits with no
        // timeout, so the thread sees the flag.
        m_stop = true;
        const char wake = 1;
        [[maybe_unused]] const auto written = ::write(m_wakeFds[1], &wake, 1);
        m_thread.join();
    }
    // Closed only after the join, so the thread never uses a closed descriptor; -1 afterwards
    // makes a second stop() do nothing.
    for (int *fd : {&m_masterFd, &m_slaveFd, &m_wakeFds[0], &m_wakeFds[1]}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

std::vector<LineRelay::Byte> LineRelay::takeLog()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_log, {});
}

void LineRelay::run()
{
    // Wake-ups on time, not up to 50 us late: the line's pace depends on them.
    prctl(PR_SET_TIMERSLACK, 1UL);
    // Per direction: bytes read and not yet passed on, and when the line is free again.
    std::deque<Pending> pending[2]; // 0: from the master, 1: from the slave
    qint64 lineFreeNs[2] = {0, 0};
    const int inFd[2] = {m_masterFd, m_slaveFd};
    const int outFd[2] = {m_slaveFd, m_masterFd};
    std::vector<Byte> log; // local copy of what is also published; indices stay valid
    bool hungUp[2] = {false, false}; // an end whose other side is gone is no longer watched
    const qint64 originNs = nowNs();
    qint64 lastMasterDueNs = 0;
    bool replyDue = false; // the master has sent since the slave's last byte

    while (!m_stop) {
        qint64 now = nowNs();
        qint64 nextDue = -1;
        // The master's bytes go on one by one at their due times; the slave's as the line model
        // groups them.
        const qint64 dues[2] = {pending[0].empty() ? -1 : pending[0].front().dueNs,
                                nextHandOver(pending[1], m_model, m_characterNs, originNs)};
        for (const qint64 due : dues) {
            if (due >= 0 && (nextDue < 0 || due < nextDue))
                nextDue = due;
        }
        pollfd fds[3] = {{hungUp[0] ? -1 : m_masterFd, POLLIN, 0},
                         {hungUp[1] ? -1 : m_slaveFd, POLLIN, 0},
                         {m_wakeFds[0], POLLIN, 0}};
        timespec timeout{};
        timespec *timeoutPtr = nullptr;
        if (nextDue >= 0) {
            const qint64 wait = std::max<qint64>(nextDue - now, 0);
            timeout.tv_sec = wait / 1'000'000'000;
            timeout.tv_nsec = wait % 1'000'000'000;
            timeoutPtr = &timeout;
        }
        ppoll(fds, 3, timeoutPtr, nullptr);

        for (int dir = 0; dir < 2; ++dir) {
            if (!(fds[dir].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            unsigned char buffer[512];
            const ssize_t size = ::read(inFd[dir], buffer, sizeof buffer);
            // A read that gets nothing without POLLIN means hang-up or error, so that end is left
            // out of later polls.
            if (size <= 0 && !(fds[dir].revents & POLLIN))
                hungUp[dir] = true;
            now = nowNs();
            for (ssize_t i = 0; i < size; ++i) {
                // At 9600 baud, a byte read at 0 while the line is busy until 0.5 ms is due at
                // about 1.54 ms.
                qint64 start = std::max(now, lineFreeNs[dir]);
                // The controller turns the line round after the request before it answers.
                if (dir == 1 && m_model.turnaroundUs > 0)
                    start = std::max(start, lastMasterDueNs + qint64(m_model.turnaroundUs) * 1000);
                // Only the first slave byte after a master byte gets the glued frame in front;
                // each glued byte takes one character time and delays the reply.
                if (dir == 1 && std::exchange(replyDue, false)) {
                    for (const char glued : m_model.gluedBeforeReply) {
                        start += m_characterNs;
                        pending[1].push_back({0, start, true, static_cast<unsigned char>(glued)});
                    }
                }
                const qint64 due = start + m_characterNs;
                const Byte byte{dir == 0, buffer[i], now, due, 0};
                lineFreeNs[dir] = due;
                {
                    std::lock_guard lock(m_mutex);
                    m_log.push_back(byte);
                }
                log.push_back(byte);
                pending[dir].push_back({log.size() - 1, due, false, buffer[i]});
                if (dir == 0) {
                    replyDue = true;
                    lastMasterDueNs = due;
                    // The echo is due when the master's byte leaves the line, and is marked so
                    // that it is never stamped.
                    if (m_model.echo)
                        pending[1].push_back({0, due, true, buffer[i]});
                }
            }
        }
        for (int dir = 0; dir < 2; ++dir) {
            now = nowNs();
            std::deque<Pending> &queue = pending[dir];
            const qint64 handOver = dir == 0 ? (queue.empty() ? -1 : queue.front().dueNs)
                                             : nextHandOver(queue, m_model, m_characterNs, originNs);
            if (handOver < 0 || handOver > now)
                continue;
            unsigned char out[512];
            size_t count = 0;
            const size_t most = dir == 1 && m_model.pieceBytes > 0 ? size_t(m_model.pieceBytes) : sizeof out;
            std::vector<size_t> sent;
            // Only bytes already due go, even once the hand-over time has come.
            while (!queue.empty() && queue.front().dueNs <= now && count < most) {
                out[count++] = queue.front().value;
                if (!queue.front().echo)
                    sent.push_back(queue.front().logIndex);
                queue.pop_front();
            }
            if (count == 0)
                continue;
            [[maybe_unused]] const auto written = ::write(outFd[dir], out, count);
            const qint64 sentAt = nowNs();
            std::lock_guard lock(m_mutex);
            // The published log may have been taken meanwhile: match by position from its end.
            const size_t published = m_log.size();
            const size_t total = log.size();
            for (size_t index : sent) {
                log[index].sentNs = sentAt;
                if (total - index <= published)
                    m_log[published - (total - index)].sentNs = sentAt;
            }
        }
    }
}

std::vector<size_t> requestStarts(const std::vector<LineRelay::Byte> &log, int requestBytes)
{
    std::vector<size_t> starts;
    int inRequest = 0; // master bytes since the request began
    bool previousWasMaster = false;
    unsigned char previous = 0;
    for (size_t i = 0; i < log.size(); ++i) {
        if (!log[i].fromMaster) {
            previousWasMaster = false;
            continue;
        }
        // With requestBytes 8, 16 master bytes in a row start requests at 0 and 8; in ASCII,
        // master "a\n", slave "x", master "b" start them at 0 and 3.
        const bool frameEnded = requestBytes > 0 ? inRequest >= requestBytes : previous == '\n';
        if (!previousWasMaster || frameEnded || starts.empty()) {
            starts.push_back(i);
            inRequest = 0;
        }
        ++inRequest;
        previous = log[i].value;
        previousWasMaster = true;
    }
    return starts;
}

std::vector<qint64> silencesBeforeRequests(const std::vector<LineRelay::Byte> &log, int requestBytes)
{
    std::vector<qint64> silences;
    for (size_t start : requestStarts(log, requestBytes)) {
        if (start == 0)
            continue;
        qint64 lineEnd = 0;
        // The line is busy until the latest end among all earlier bytes, from either direction.
        for (size_t i = 0; i < start; ++i)
            lineEnd = std::max(lineEnd, log[i].fromMaster ? log[i].dueNs : log[i].sentNs);
        // A slave byte passed on at 10 ms and a request read at 13.5 ms give 3.5 ms.
        silences.push_back(log[start].readNs - lineEnd);
    }
    return silences;
}

} // namespace rigwell::testing
