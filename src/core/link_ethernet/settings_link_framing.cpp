// The port 502 stream cut into settings frames: only the frame that answers the one sent is its
// reply; anything else is dropped whole by its own length.

#include "core/link_ethernet/settings_link.h"

#include "core/app/core_context.h"

namespace rigwell::link_ethernet {

using namespace settings_code;

void SettingsLink::aboutToSend(const QByteArray &bytes)
{
    // What answers an earlier frame is recognised and dropped when it comes late or twice.
    if (m_frame.size() >= 10) {
        m_earlierKeys.append(m_frame.mid(8, 2));
        if (m_earlierKeys.size() > 16)
            m_earlierKeys.removeFirst();
    }
    m_frame = bytes;
    m_refusal.reset();
    m_collected.clear();
    m_settle.stop();
    m_resyncing = false;
}

void SettingsLink::bytesArrived(const QByteArray &bytes)
{
    if (m_resyncing) {
        // Out of step: everything is dropped until the line has been quiet.
        m_settle.start(m_settleMs);
        return;
    }
    if (pending().isIdle()) {
        m_reply = bytes;
        m_collected.clear();
        idleArrivalSeen();
        return;
    }
    m_collected += bytes;
    takeReplyFrame();
}

namespace {

constexpr qsizetype kFrameHeader = 9;   // MBAP header, function 0x6B and the sub-function
constexpr quint16 kMaxFrameLength = 254;

quint16 wordAt(const QByteArray &bytes, qsizetype at)
{
    return quint16((quint8(bytes[at]) << 8) | quint8(bytes[at + 1]));
}

// The pending code a settings frame of this sub-function and item or port answers.
int codeOfFrame(const QByteArray &frame)
{
    const quint8 key = frame.size() > 9 ? quint8(frame[9]) : 0;
    switch (quint8(frame[8])) {
    case 0: return kLibraryInfo + key;
    case 1: return kSystemInfo;
    case 2: return kWriteSystem;
    case 3: return kReadPort + key;
    case 4: return kWritePort + key;
    default: return 0;
    }
}

} // namespace

// The size of the frame at the start of the bytes collected, by its MBAP header; a frame whose
// header leaves the length out (0) has the size its sub-function's reply has. 0: more bytes are
// needed to tell; -1: no frame has such a header (protocol id not 0, a length out of range).
qsizetype SettingsLink::frameSizeAtStart() const
{
    if (m_collected.size() < 8)
        return 0;
    const quint16 protocol = wordAt(m_collected, 2);
    const quint16 length = wordAt(m_collected, 4);
    if (protocol != 0 || length == 1 || length > kMaxFrameLength)
        return -1;
    if (length > 0)
        return 6 + length;
    // An exception answer always gives its length.
    if (quint8(m_collected[7]) != kSettingsFunction)
        return -1;
    if (m_collected.size() < kFrameHeader + 1)
        return 0;
    return std::max<qsizetype>(kFrameHeader, expectedReplyLength(codeOfFrame(m_collected)));
}

// Whether the whole frame at the start of the bytes collected answers the frame sent: its unit,
// function 0x6B and sub-function, and not the item or port of an earlier frame.
bool SettingsLink::answersFrameSent(qsizetype size) const
{
    return m_frame.size() >= kFrameHeader && size >= kFrameHeader && m_collected[6] == m_frame[6]
           && quint8(m_collected[7]) == kSettingsFunction && m_collected[8] == m_frame[8]
           && wordAt(m_collected, 0) == wordAt(m_frame, 0) && !answersEarlierFrame(0);
}

// Whether the whole frame at the start of the bytes collected is an exception answer to the frame
// sent: its transaction and unit, function 0x6B with the high bit, and an exception code.
bool SettingsLink::refusesFrameSent(qsizetype size) const
{
    return m_frame.size() >= kFrameHeader && size == kFrameHeader && m_collected[6] == m_frame[6]
           && quint8(m_collected[7]) == (kSettingsFunction | 0x80) && wordAt(m_collected, 0) == wordAt(m_frame, 0);
}

// A library item or port other than the one asked, which an earlier frame asked for: the late
// or second answer to that frame. (A port nobody asked for is the controller's answer to this
// one; the handler reports it.)
bool SettingsLink::answersEarlierFrame(qsizetype at) const
{
    const quint8 sub = quint8(m_frame[8]);
    if ((sub != 0 && sub != 3 && sub != 4) || m_frame.size() < 10 || at + 10 > m_collected.size()
        || m_collected[at + 9] == m_frame[9])
        return false;
    return m_earlierKeys.contains(m_collected.mid(at + 8, 2));
}

void SettingsLink::dropCollected(qsizetype count, const char *what)
{
    if (count <= 0)
        return;
    m_collected.remove(0, count);
    m_core.trace.writeLine(QStringLiteral("wsk502: %1 bytes %2 dropped. Code:%3")
                               .arg(count).arg(QLatin1String(what), pending().code()));
}

// The bytes are cut into frames from a frame boundary, each exactly the length its header gives
// (see frameSizeAtStart), and only the frame that answers the one sent is its reply: another
// frame, the rest of a reply come late or a second copy is dropped whole. A reply that stops
// short goes to the handler after the settle time, which reports it and stores nothing. A header
// no frame has puts the stream out of step: everything is dropped until the line is quiet, and
// the request ends as a reply stopped short.
void SettingsLink::takeReplyFrame()
{
    while (!m_collected.isEmpty()) {
        const qsizetype size = frameSizeAtStart();
        if (size < 0) {
            m_core.trace.writeLine(QStringLiteral("wsk502: %1 bytes that cannot be framed dropped; "
                                                  "the line is read again once quiet. Code:%2")
                                       .arg(m_collected.size()).arg(pending().code()));
            m_collected.clear();
            m_resyncing = true;
            m_settle.start(m_settleMs);
            return;
        }
        if (size == 0 || m_collected.size() < size) {
            m_settle.start(m_settleMs);
            return;
        }
        if (refusesFrameSent(size)) {
            // The controller's refusal: nothing is stored, the request ends now.
            m_settle.stop();
            m_refusal = quint8(m_collected[8]);
            m_reply = m_collected.first(size);
            m_collected.clear();
            pending().reset();
            emit replyCame();
            return;
        }
        if (!answersFrameSent(size)) {
            dropCollected(size, "of a frame that answers no frame sent");
            continue;
        }
        if (m_collected.size() > size) {
            m_core.trace.writeLine(QStringLiteral("wsk502: %1 bytes after the reply dropped. Code:%2")
                                       .arg(m_collected.size() - size).arg(pending().code()));
            m_collected.truncate(size);
        }
        wsk502_DataArrival();
        return;
    }
    m_settle.stop();
}

} // namespace rigwell::link_ethernet
