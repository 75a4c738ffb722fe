// SPDX-License-Identifier: MIT
#pragma once

#include "job/control_id.h"

#include <span>
#include <string_view>

enum class ControlKind { window, button, fileDialog, groupBox, label, editBox, progressBar, slider, markerStrip };

// How a label draws itself, beyond one line of black text on the window's colour. A narrowed
// label's face is three quarters as wide, for a caption whose box is narrower than its longest
// text in the window's face ("100%" in 24 pixels). A loudness strip is a sunken panel with no
// text on which the song's loudness is drawn.
enum class LabelLook { plain, narrowed, sunkenRaisedText, loudnessStrip };

struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Rect&) const = default;
};

struct ControlLayout {
    ControlId id;
    std::string_view objectName;
    ControlKind kind;
    ControlId parent;
    Rect place;                 // in the parent's client area; empty for the file dialog
    std::string_view text;      // initial caption or content
    // What the control is for, as a screen reader says it: the accessible name of a control,
    // the accessible description of a label (whose name is the text it shows) and of the
    // marker strip.
    std::string_view purpose;
    bool shown;
    bool tabStop;
    LabelLook look = LabelLook::plain;
};

// The fixed window: outer size with frame and title bar.
inline constexpr int windowOuterWidth = 631;
inline constexpr int windowOuterHeight = 205;
inline constexpr std::string_view windowObjectName = "窗口";
inline constexpr std::string_view markFrameCaption = "割切操作";

// Slider and progress bar ranges and steps.
inline constexpr int sliderMinimum = 1;
inline constexpr int sliderMaximum = 100;
inline constexpr int sliderPageStep = 5;
inline constexpr int sliderLineStep = 1;
inline constexpr int progressMinimum = 0;
inline constexpr int progressMaximum = 100;

// The controls in layout order, which is also their stacking order within a parent:
// an earlier control lies above a later one.
std::span<const ControlLayout> windowLayout();
const ControlLayout& layoutOf(ControlId id);

// Top-left corner of the window centred on a screen of the given size (integer division).
struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};
Point centredWindowPosition(int screenWidth, int screenHeight);
