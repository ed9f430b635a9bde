// The live window's keys, in the words its status bar shows them; --help lists the same.
#pragma once

inline constexpr const char* kLiveKeys =
    "H histogram  L log  O saturated  R range  Z 1:1/fit  wheel zoom  drag pan  P pause  Space/S save  Esc end";
