#pragma once

#include "core/app/core_context.h"
#include "support/platform_doubles.h"
#include "support/scripted_prompter.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace rigwell::fuzz {

// Once per process: a QCoreApplication, Qt's own messages silenced (they would flood the run),
// and a scratch program folder that lives until the process ends.
void initialize();
// initialize(), then the English language file written into the program folder as the program
// writes it at its first start (the targets that show texts read it).
void initializeWithEnglish();
const QString &programFolder();

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

// A fresh CoreContext on the scratch folder with platform doubles: every prompt is dismissed.
struct Core
{
    Core();

    platform::ScriptedPrompter prompter;
    platform::FakeClock clock;
    platform::RecordingDocumentOpener documents{true};
    platform::RecordingProgramLauncher programs{true};
    platform::FixedSerialPorts serialPorts;
    platform::FixedWritabilityProbe writability{true};
    std::unique_ptr<CoreContext> core;
};

} // namespace rigwell::fuzz
