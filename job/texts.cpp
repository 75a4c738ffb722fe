// SPDX-License-Identifier: MIT
#include "job/texts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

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

std::string texts::decibels(int steps)
{
    // A step is 1.5 dB: 15 tenths of a dB.
    const int tenths = std::abs(steps) * 15;
    std::string text = steps > 0 ? "+" : steps < 0 ? "-" : "";
    text += std::to_string(tenths / 10);
    if (tenths % 10 != 0)
        text += '.' + std::to_string(tenths % 10);
    return text + " dB";
}

std::string texts::volumeOutOfRange(int askedSteps, int fittingSteps)
{
    return "音量 " + decibels(askedSteps) + " 超出了 MP3 的增益范围；最接近的可用音量为 " + decibels(fittingSteps) + "。";
}

std::string texts::volumeClips(int askedSteps, int fittingSteps)
{
    return "音量 " + decibels(askedSteps) + " 会使这一段削波；最接近的可用音量为 " + decibels(fittingSteps) + "。";
}

std::string texts::clippingUnchecked(int askedSteps)
{
    return "这一段无法解码，无法确认音量 " + decibels(askedSteps) + " 是否会削波。";
}
