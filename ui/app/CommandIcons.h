// The pictures of the toolbar buttons, drawn so they stay sharp at any scale.
#pragma once

#include "platform/Types.h"

#include <QIcon>

// The icon of a command, or a null icon when it has none.
QIcon CommandIcon(UINT nId);
