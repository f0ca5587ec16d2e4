/*
 * Gives a test a CoreContext on its own temporary program folder, with each platform service
 * replaced by a double whose answers the test sets: openers and launchers succeed, the folder is
 * writable and there are no serial ports.
 */
#pragma once

#include "core/app/core_context.h"
#include "support/platform_doubles.h"
#include "support/scripted_prompter.h"

#include <QTemporaryDir>

#include <memory>

namespace rigwell::testing {

// A CoreContext on a temporary program folder with scripted platform services.
struct CoreFixture
{
    CoreFixture();

    QTemporaryDir dir;
    platform::ScriptedPrompter prompter;
    platform::FakeClock clock;
    platform::RecordingDocumentOpener documents{true};
    platform::RecordingProgramLauncher programs{true};
    platform::FixedSerialPorts serialPorts{QStringList{}};
    platform::FixedWritabilityProbe writability{true};
    std::unique_ptr<CoreContext> core;

    QString programFolder() const { return dir.path(); }
};

} // namespace rigwell::testing
