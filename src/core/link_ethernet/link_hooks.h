#pragma once

#include <QString>

namespace rigwell {
class CoreContext;
}

namespace rigwell::link_ethernet {

// Operations of other subsystems that connect and disconnect call. The defaults stand in until
// those subsystems are wired; each says what it does.
class LinkHooks
{
public:
    virtual ~LinkHooks() = default;

    // `OpenTagFile`: binds `iniTemp` to the tag file of the address, created from the template
    // when missing. Default: that, in "tag_setting" beside the program (the folder is expected
    // to exist); nothing for an empty address or one that is not a plain file name.
    virtual void OpenTagFile(CoreContext &core, const QString &ipText);

    // Disconnect in serial mode: the serial link's last command and its close. Default: closes
    // the serial master `mbRTU`.
    virtual void CloseSerialLink(CoreContext &core);
};

// The template lines of a new tag file.
QByteArray tagFileTemplate();

} // namespace rigwell::link_ethernet
