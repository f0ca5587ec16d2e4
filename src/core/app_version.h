#pragma once

#include <QString>

namespace rigwell {

// The program's version, fixed at build time.
inline constexpr int kVersionMajor = RIGWELL_VERSION_MAJOR;
inline constexpr int kVersionMinor = RIGWELL_VERSION_MINOR;
inline constexpr int kVersionRevision = RIGWELL_VERSION_PATCH;
inline constexpr const char *kVersionDate = "2026/08/28";

// "2.0.0"
inline QString versionDotted()
{
    return QStringLiteral("%1.%2.%3").arg(kVersionMajor).arg(kVersionMinor).arg(kVersionRevision);
}

// The numbers written together, as the English language file carries them: "200".
inline QString versionJoined()
{
    return QStringLiteral("%1%2%3").arg(kVersionMajor).arg(kVersionMinor).arg(kVersionRevision);
}

} // namespace rigwell
