#pragma once

#include "core/app/app_texts.h"
#include "support/file_bytes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace rigwell::testing {

// A settings file of the suite (tests/core/files/data/settings) as the program writes it: this
// build's caption in place of @VERSION@.
inline QByteArray goldenSettings(const QString &name)
{
    QByteArray bytes = readFile(QStringLiteral(RIGWELL_TESTS_DIR "/core/files/data/settings/") + name);
    return bytes.replace("@VERSION@", app::mainWindowCaption().toUtf8());
}

// The slot controllers' files among them.
inline const QStringList kGoldenSlotFiles{
    QStringLiteral("analog_input_m165_io176.ini"), QStringLiteral("analog_output_m165_io155.ini"),
    QStringLiteral("counter_m165_io176.ini"),      QStringLiteral("digital_m150_io162.ini"),
    QStringLiteral("digital_m176_io176.ini"),      QStringLiteral("encoder_m165_io176.ini"),
    QStringLiteral("gates_m149_io154.ini"),        QStringLiteral("mixed_m165_io155.ini"),
    QStringLiteral("module_only_m165_io176.ini"),
};

} // namespace rigwell::testing
