// SPDX-License-Identifier: MIT
#include "job/texts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

std::string texts::percent(std::int32_t value)
{
    return std::to_string(value) + "%";
}

std::string texts::clockTime(double seconds)
{
    const long long tenths = std::llround(std::max(seconds, 0.0) * 10);
    const long long wholeSeconds = tenths / 10;
    const long long hours = wholeSeconds / 3600;
    const long long minutes = wholeSeconds / 60 % 60;
    char text[48];
    if (hours > 0)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%lld", hours, minutes, wholeSeconds % 60, tenths % 10);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld.%lld", minutes, wholeSeconds % 60, tenths % 10);
    return text;
}

std::string texts::placeTime(double seconds, double lengthSeconds)
{
    return clockTime(seconds) + " / " + clockTime(lengthSeconds);
}
