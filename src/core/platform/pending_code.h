#pragma once

#include <QObject>
#include <QString>

namespace rigwell::platform {

// The reply a transport is waiting for: "-1" when idle, else the code of the request in flight.
// A sender waits until it is idle, sets its own code, sends, and waits for the reply handler to
// set it back; changed() wakes those waits.
class PendingCode : public QObject
{
    Q_OBJECT
public:
    explicit PendingCode(QObject *parent = nullptr) : QObject(parent) {}

    static QString idleCode() { return QStringLiteral("-1"); }

    const QString &code() const { return m_code; }
    bool isIdle() const { return m_code == idleCode(); }
    bool is(const QString &code) const { return m_code == code; }

    void setCode(const QString &code);
    void setCode(int code) { setCode(QString::number(code)); }
    void reset() { setCode(idleCode()); }

signals:
    void changed(const QString &code);

private:
    QString m_code = idleCode();
};

} // namespace rigwell::platform
