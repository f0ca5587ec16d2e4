#pragma once

#include <QString>

namespace rigwell::app {

// The picture of a slot button, as every filler of the slot list sets it.
enum class SlotPicture {
    None,       // empty slot: picture removed
    Front,      // a slot that holds a module (Module_Front.gif)
    Module39x2, // a two-port communication module (Module_39x2.gif)
    Module39x4, // a four-port communication module (Module_39x4.gif)
    Alarm,      // a module that reports off-line (Module_Alerm.gif)
};

// File name of a slot picture beside the program; empty for None.
QString slotPictureFile(SlotPicture picture);

} // namespace rigwell::app
