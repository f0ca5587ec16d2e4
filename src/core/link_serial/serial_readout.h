#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace rigwell {
class CoreContext;
}

namespace rigwell::link_serial {

class SerialLink;

// Channels whose range code the read-out asks for, by model name (exact match); 0 for any
// other name, the empty one included.
int RangeCodeChannelCount(const QString &model);
// The models whose AI offsets the read-out asks for.
bool isAIOffsetModel(const QString &model);

// What the serial read-out asks the main window for: the busy lock (hourglass, window held).
class SerialReadoutEvents : public QObject
{
    Q_OBJECT
public:
    explicit SerialReadoutEvents(QObject *parent = nullptr) : QObject(parent) {}

signals:
    void busyLock(bool on); // LockMe / UnlockMe
};

// `QueryControllerInfoMBRTU`: everything the serial controller tells through its mailbox, asked
// one query after the other (versions, slot count, modules, range codes, freeze flag, the
// family settings, DI counters, then the address map rebuilt, then the AI offsets), and the
// settings page of the first slot with a module shown. The answers are stored by the link's
// reply branch; this class only sends and decides what to ask next.
//
// A query that does not end well ends the read-out: the link is closed then (the mailbox has
// closed it, or this class closes it when the slot count cannot be), nothing more is sent, the
// program is not put on line, and the busy lock is always released. What it did not read is named
// in ControllerState::Unread. A Connect's state is replaced here, once the station has answered.
class SerialReadout
{
public:
    SerialReadout(CoreContext &ctx, SerialLink &link);

    SerialReadoutEvents &events() { return m_events; }

    // True when every query was answered (the program is on line).
    bool QueryControllerInfoMBRTU(int station);

private:
    bool readOut(int station);
    bool ask(int pendingCode, int commandCode, const QList<int> &data, int station, int answerWords);
    bool slotCountAccepted();

    CoreContext &m_ctx;
    SerialLink &m_link;
    SerialReadoutEvents m_events;
    QString m_lastAsked; // where a cut read-out stopped
};

} // namespace rigwell::link_serial
