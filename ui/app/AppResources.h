// The pictures compiled into this library (icons of the program and the
// output pane). A static library's resources must be registered by hand.
#pragma once

// Registers them once; call before the first use of a ":/icons/..." path.
void InitAppResources();
