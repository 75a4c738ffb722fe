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

namespace {

// A time rounded to `decimals` places of a second (1 or 2), as minutes and seconds, with hours
// in front from an hour on.
std::string timeText(double seconds, int decimals)
{
    // Any value of decimals other than 1 counts in hundredths.
    const long long scale = decimals == 1 ? 10 : 100;
    // Rounds once to whole units, then splits them, so 59.96 s at one decimal becomes 600 tenths
    // and reads 1:00.0, never 0:60.0; a negative time is clamped to 0 first.
    const long long units = std::llround(std::max(seconds, 0.0) * static_cast<double>(scale));
    const long long wholeSeconds = units / scale;
    const long long hours = wholeSeconds / 3600;
    const long long minutes = wholeSeconds / 60 % 60;
    char text[64];
    // The %0*lld pads the fraction to `decimals` digits, so 5 hundredths reads .05 rather than .5.
    if (hours > 0)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%0*lld", hours, minutes, wholeSeconds % 60, decimals,
                      units % scale);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld.%0*lld", minutes, wholeSeconds % 60, decimals, units % scale);
    return text;
}

} // namespace

std::string texts::clockTime(double seconds)
{
    return timeText(seconds, 1);
}

std::string texts::markTime(double seconds)
{
    return timeText(seconds, 2);
}

std::string texts::markTip(double seconds, double lengthSeconds, std::int64_t tenthsOfAPercent)
{
    // The tenths are split by division and remainder by 10: 342 gives 34 and 2, read as 34.2%.
    return markTime(seconds) + " / " + clockTime(lengthSeconds) + " (" + std::to_string(tenthsOfAPercent / 10) + "." +
           std::to_string(tenthsOfAPercent % 10) + "%)";
}

std::string texts::placeTime(double seconds, double lengthSeconds)
{
    return clockTime(seconds) + " / " + clockTime(lengthSeconds);
}

std::string texts::decibels(int steps)
{
    // A step is 1.5 dB: 15 tenths of a dB.
    const int tenths = std::abs(steps) * 15;
    // The sign comes from steps and the size from its absolute value: -3 steps are 45 tenths, read
    // as -4.5 dB.
    std::string text = steps > 0 ? "+" : steps < 0 ? "-" : "";
    text += std::to_string(tenths / 10);
    // Whole decibels drop the decimal: 2 steps are 30 tenths, read as +3 dB.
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
    // Only the asked volume is told, since this message takes no fitting volume to offer.
    return "这一段无法解码，无法确认音量 " + decibels(askedSteps) + " 是否会削波。";
}
