// Filter lists for the open-file dialog: label and pattern pairs, each ending in a zero byte,
// the list ending in two.
#pragma once

#include <cstdint>

inline constexpr uint32_t kFilterBmp = 0x01;
inline constexpr uint32_t kFilterTiff = 0x02;
inline constexpr uint32_t kFilterAvi = 0x04;
inline constexpr uint32_t kFilterData = 0x08;
inline constexpr uint32_t kFilterBil = 0x10;
inline constexpr uint32_t kFilterText = 0x20;
inline constexpr uint32_t kFilterCamera = 0x40;
inline constexpr uint32_t kFilterAll = 0x80000000u;

// Longest text a list is built from; BuildFileFilter writes at most this plus two bytes.
inline constexpr int kFileFilterTextMax = 255;
inline constexpr int kFileFilterBytes = kFileFilterTextMax + 2;

// Fills `out` (at least kFileFilterBytes) with the entries of the bits set in `flags`, in a
// fixed order that puts all files before camera files. Writes exactly the list's length.
void BuildFileFilter(char* out, uint32_t flags);
