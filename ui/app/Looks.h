// The nine application looks of View > Application Look. Each is a widget
// style with a palette that recalls its name; one of them is dark.
#pragma once

#include "platform/Types.h"

#include <QString>

struct _LOOK {
    UINT nId;
    const char* pszMenuText; // the item in the "Application Look" menu
};

// The looks in menu order; the last four sit in the "Office 2007" submenu.
extern const _LOOK g_looks[9];
constexpr int LOOK_OFFICE2007_FIRST = 5;

// Installs the style and palette of nLookId on the whole application. An id
// outside 210..218 gets the Office 2007 scheme chosen last, blue at first.
void ApplyLook(UINT nLookId);
