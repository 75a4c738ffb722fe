// SPDX-License-Identifier: MIT
#pragma once

// Fades and a volume asked of a stretch besides its place, which the cut writes by rewriting
// the gains of its frames (GainPlan, gain_plan.h).
struct StretchGain {
    // Seconds from silence at the stretch's first sample up to its full level; 0 for no fade.
    double fadeInSeconds = 0;
    // Seconds from its full level down to silence at its last sample; 0 for no fade.
    double fadeOutSeconds = 0;
    // The volume in steps of 1.5 dB, the unit of a granule's global_gain; 0 leaves it.
    int volumeSteps = 0;

    bool changesNothing() const { return fadeInSeconds <= 0 && fadeOutSeconds <= 0 && volumeSteps == 0; }
    friend bool operator==(const StretchGain&, const StretchGain&) = default;
};

inline constexpr double decibelsPerStep = 1.5;
