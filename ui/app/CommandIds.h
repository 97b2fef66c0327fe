// Command numbers of the menus, the toolbars and the accelerators. They name
// the commands in the saved layout of user toolbars, so they never change.
#pragma once

#include "platform/Types.h"

enum : UINT {
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 57604,
    ID_FILE_PRINT = 57607,
    ID_FILE_MRU_FILE1 = 57616, // the recent files, 57616 to 57619
    ID_APP_EXIT = 57665,
    ID_EDIT_UNDO = 57643,
    ID_EDIT_CUT = 57635,
    ID_EDIT_COPY = 57634,
    ID_EDIT_PASTE = 57637,
    ID_PREFERENCE = 32775,
    ID_VIEW_STATUS_BAR = 59393,
    ID_VIEW_CUSTOMIZE = 126,
    ID_NEXT_PANE = 57680,
    ID_PREV_PANE = 57681,
    ID_APP_ABOUT = 57664,
    ID_PROGRAM = 32772,
    ID_VERIFY = 32776,
    ID_READ_USERID = 32777,
    ID_STOP_JOB = 32778,
    ID_OUTBOX_CLEAR = 32774,
    ID_VIEW_APPLOOK_FIRST = 210,   // "Windows 2000"
    ID_VIEW_APPLOOK_DEFAULT = 214, // "Visual Studio.NET 2005"
    ID_VIEW_APPLOOK_LAST = 218,    // "Office 2007" aqua
};

constexpr int MRU_FILE_COUNT = 4;
constexpr int USER_TOOLBAR_COUNT = 10;
