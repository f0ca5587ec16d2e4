#pragma once

#include <QString>

namespace rigwell::platform {
class Prompter;
}

namespace rigwell::files {

// The name a settings save writes for the name chosen in its dialog: one that does not end in
// ".ini" (in any case) gets it, so the Load and Recover dialogs list the file; a name that ends
// in a dot gets "ini". Qt's dialog adds its default suffix only to a name without any dot.
QString settingsFileName(const QString &chosen);

// Asks before the file at `path` is replaced, naming it, with No as the default answer. True
// when no file is there or the user answered Yes. `more` follows the question's first sentence.
bool mayReplace(platform::Prompter &prompter, const QString &path, const QString &more = QString());

} // namespace rigwell::files
