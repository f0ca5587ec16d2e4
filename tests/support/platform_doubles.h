#pragma once

#include "core/platform/clock.h"
#include "core/platform/document_opener.h"
#include "core/platform/program_launcher.h"
#include "core/platform/serial_ports.h"
#include "core/platform/writability_probe.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

// Platform services that answer what a test sets, for tests and benchmarks only.
namespace rigwell::platform {

// A clock that shows what it is set to.
class FakeClock final : public Clock
{
public:
    explicit FakeClock(QDateTime now = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)))
        : m_now(std::move(now))
    {
    }
    QDateTime now() const override { return m_now; }
    void setNow(const QDateTime &now) { m_now = now; }
    void advanceMs(qint64 ms) { m_now = m_now.addMSecs(ms); }

private:
    QDateTime m_now;
};

// Records what it was asked to open and gives a fixed answer.
class RecordingDocumentOpener final : public DocumentOpener
{
public:
    explicit RecordingDocumentOpener(bool result = true) : m_result(result) {}
    bool openDocument(const QString &path) override
    {
        m_opened.append(path);
        return m_result;
    }
    const QStringList &opened() const { return m_opened; }

private:
    bool m_result;
    QStringList m_opened;
};

// Records the names it was asked to start and gives a fixed answer.
class RecordingProgramLauncher final : public ProgramLauncher
{
public:
    explicit RecordingProgramLauncher(bool result = true) : m_result(result) {}
    bool startCompanion(const QString &name) override
    {
        m_started.append(name);
        return m_result;
    }
    const QStringList &started() const { return m_started; }

private:
    bool m_result;
    QStringList m_started;
};

// A fixed list: pty paths such as /tmp/x/ttyA open like port names.
class FixedSerialPorts final : public SerialPortEnumerator
{
public:
    explicit FixedSerialPorts(QStringList names = {}) : m_names(std::move(names)) {}
    void setNames(QStringList names) { m_names = std::move(names); }
    QStringList portNames() const override { return sortedNaturally(m_names); }

private:
    QStringList m_names;
};

// Gives a fixed answer.
class FixedWritabilityProbe final : public WritabilityProbe
{
public:
    explicit FixedWritabilityProbe(bool writable) : m_writable(writable) {}
    bool canWrite(const QString &) const override { return m_writable; }

private:
    bool m_writable;
};

} // namespace rigwell::platform
