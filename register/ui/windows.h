#pragma once
// The program's dialogs, created once in their fixed order after the sales window and reused.
#include "form_main.h"

namespace zema {

// Creates every dialog of the program in order, parented to the sales window, and hands them
// to it. Returns the same set.
Form_Main::Dialogs createWindows(Form_Main& mainWindow);

} // namespace zema
