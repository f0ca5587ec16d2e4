#pragma once

#include <QString>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace rigwell::testing {

// Stands between two pty ends as the serial line: it forwards the bytes both ways and stamps
// each one (CLOCK_MONOTONIC). Paced, it holds every byte back for its wire time at the given rate,
// one after the other per direction, as a real line would (ptys ignore the baud rate).
class LineRelay
{
public:
    struct Byte
    {
        bool fromMaster = false;
        unsigned char value = 0;
        qint64 readNs = 0; // when the relay got it
        qint64 dueNs = 0;  // when its last bit leaves the paced line (readNs when not paced)
        qint64 sentNs = 0; // when the relay passed it on (a little after dueNs)
    };

    LineRelay() = default;
    ~LineRelay();
    LineRelay(const LineRelay &) = delete;
    LineRelay &operator=(const LineRelay &) = delete;

    // `baud` 0: no pacing.
    bool start(const QString &masterEnd, const QString &slaveEnd, int baud = 0, int bitsPerCharacter = 10);
    void stop();
    // What went over the line so far, in order of reading; the log starts again empty.
    std::vector<Byte> takeLog();

    static qint64 nowNs();

private:
    void run();

    int m_masterFd = -1;
    int m_slaveFd = -1;
    qint64 m_characterNs = 0;
    int m_wakeFds[2] = {-1, -1};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<Byte> m_log;
};

// Where requests start in a relay log: a byte from the master after a byte from the slave,
// after `requestBytes` bytes from the master (RTU, fixed-size requests) or after a line feed
// (ASCII, `requestBytes` 0). Returns the indices of those first bytes.
std::vector<size_t> requestStarts(const std::vector<LineRelay::Byte> &log, int requestBytes);

// Line silence before each request: from the end of the last byte on the line before it to the
// request's first byte. A byte from the slave ends when the master could have it (sentNs); one
// from the master when the line has carried it (dueNs: the relay's own lateness in passing it on
// is not the master's). The first request has none and is skipped.
std::vector<qint64> silencesBeforeRequests(const std::vector<LineRelay::Byte> &log, int requestBytes);

} // namespace rigwell::testing
