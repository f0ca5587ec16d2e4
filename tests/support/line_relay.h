#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace rigwell::testing {

// How the master's side of the line hands the bytes it hears over to the PC, and what it hears.
// Real hardware: a USB-serial adapter hands over what came in since its last latency-timer tick
// (1-16 ms), a UART FIFO so many bytes at a time (8 or 14, the rest after 4 quiet characters),
// a 2-wire RS-485 adapter lets the master hear its own request, and a controller turns the line
// round some time after the request before its reply starts.
struct LineModel
{
    int pieceBytes = 0;   // a piece holds at most this many bytes; 0: any number
    int tickUs = 0;       // pieces go only on ticks this far apart; 0: as soon as they may
    bool echo = false;    // the master hears its own request
    int turnaroundUs = 0; // the reply's first bit this long after the request's last
    // A whole frame on the line right in front of every reply, with no silence between them (a
    // late answer to an earlier request, another station's frame); not in the log.
    QByteArray gluedBeforeReply{};
};

// Stands between two pty ends as the serial line: it forwards the bytes both ways and stamps
// each one (CLOCK_MONOTONIC). Paced, it holds every byte back for its wire time at the given rate,
// one after the other per direction, as a real line would (ptys ignore the baud rate); the model
// says how the bytes reach the master.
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
    bool start(const QString &masterEnd, const QString &slaveEnd, int baud = 0, int bitsPerCharacter = 10,
               const LineModel &model = {});
    void stop();
    // What went over the line so far, in order of reading; the log starts again empty.
    std::vector<Byte> takeLog();

    static qint64 nowNs();

private:
    void run();

    int m_masterFd = -1;
    int m_slaveFd = -1;
    qint64 m_characterNs = 0;
    LineModel m_model;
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
