// Fixed-width names in the style the rest of the code base uses.
#pragma once

#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using BOOL = int;
using HRESULT = std::int32_t;
using VARTYPE = std::uint16_t;
using UINT_PTR = std::uintptr_t;
using INT_PTR = std::intptr_t;

// A time-out in milliseconds that never expires.
constexpr DWORD INFINITE = 0xFFFFFFFF;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif
