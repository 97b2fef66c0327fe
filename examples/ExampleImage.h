// The demo application image: pseudo-random "code" at the default start of
// the application, with the places of the size word (boot loader 1:
// S+0x17F0; 2: S+0xE00 and the reset address at S+0xE04) left free.
#pragma once

#include "image/HexFile.h"

// Blocks 0x1D010000..0x1D010DFF and 0x1D011800..0x1D017FFF; the same bytes
// every time.
void BuildExampleImage(CHexFile& hex);
