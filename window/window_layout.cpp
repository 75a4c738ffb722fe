// SPDX-License-Identifier: MIT
#include "window/window_layout.h"

#include <algorithm>
#include <array>

namespace {

using enum ControlId;
using K = ControlKind;

// Each row gives id, object name, kind, parent, place in the parent's client area, initial text,
// purpose, shown, tab stop and an optional look, and ControlId::window has no row. Row order is
// also stacking order within a parent, so markerStrip, listed before stretchRuler under the same
// frame, lies above the ruler it overlaps.
constexpr std::array<ControlLayout, 23> layout{{
    {helpButton, "按钮1", K::button, outerFrame, {296, 128, 56, 20}, "帮助", "帮助", true, true},
    {fileDialog, "通用对话框", K::fileDialog, outerFrame, {}, "", "", false, false},
    {outerFrame, "分组框2", K::groupBox, window, {8, 8, 615, 160}, "", "分割任务", true, false},
    {sourceCaption, "标签19", K::label, outerFrame, {8, 24, 48, 20}, "打开文件", "打开文件", true, false},
    {sourcePathBox, "编辑框_分割文件名", K::editBox, outerFrame, {64, 24, 224, 20}, "", "源文件路径", true, true},
    {sourceBrowseButton, "按钮_分割打开", K::button, outerFrame, {296, 24, 40, 20}, ".....", "选择源文件", true, true},
    {endMarkLabel, "标签_止", K::label, markFrame, {112, 56, 95, 20}, "", "结束位置标记", true, false, LabelLook::sunkenRaisedText},
    {startMarkLabel, "标签_起", K::label, markFrame, {112, 24, 95, 20}, "", "开始位置标记", true, false, LabelLook::sunkenRaisedText},
    {cutProgressBar, "进度条_分割", K::progressBar, markFrame, {112, 96, 127, 20}, "", "切割进度", true, false},
    {cutButton, "按钮_开始分割", K::button, markFrame, {16, 96, 80, 20}, "开始切割", "开始切割", true, true},
    {endMarkButton, "按钮_止点", K::button, markFrame, {16, 56, 80, 20}, "结束位置", "结束位置", true, true},
    {startMarkButton, "按钮_起点", K::button, markFrame, {16, 24, 80, 20}, "开始位置", "开始位置", true, true},
    {markFrame, "分组框1", K::groupBox, outerFrame, {360, 16, 247, 128}, markFrameCaption, "割切操作", true, false},
    {outputBrowseButton, "按钮_分割保存", K::button, outerFrame, {296, 56, 40, 20}, ".....", "选择输出文件", true, true},
    {outputPathBox, "编辑框_分割保存", K::editBox, outerFrame, {64, 56, 224, 20}, "", "输出文件路径", true, true},
    {outputCaption, "标签20", K::label, outerFrame, {8, 56, 64, 20}, "输出文件", "输出文件", true, false},
    {positionSlider, "滑块条_分割播放", K::slider, outerFrame, {8, 88, 315, 20}, "", "播放位置滑块", true, true},
    {positionLabel, "标签_播放位置", K::label, outerFrame, {328, 88, 24, 20}, "0%", "播放位置", true, false, LabelLook::narrowed},
    // From the frame's left edge, not the ruler's, over every stretch of marks from 0 to 100.
    {markerStrip, "标签_显示", K::markerStrip, outerFrame, {0, 112, 300, 9}, "", "标记区段", false, false},
    {playButton, "按钮_分割播放", K::button, outerFrame, {40, 128, 56, 20}, "播放", "播放", true, true},
    {pauseButton, "按钮_分割暂停", K::button, outerFrame, {128, 128, 56, 20}, "暂停", "暂停", true, true},
    {stopButton, "按钮_分割停止", K::button, outerFrame, {216, 128, 56, 20}, "停止", "停止", true, true},
    {stretchRuler, "标签21", K::label, outerFrame, {16, 111, 300, 10}, "", "区段标尺", true, false, LabelLook::loudnessStrip},
}};

} // namespace

// The span views the static table, so it stays valid for the whole program and callers get the
// rows in stacking order.
std::span<const ControlLayout> windowLayout()
{
    return layout;
}

// Searches the rows one by one; callers must not pass ControlId::window, which controlObjectName
// answers without calling this.
const ControlLayout& layoutOf(ControlId id)
{
    // ControlId::window has no row; every other id has exactly one.
    return *std::find_if(layout.begin(), layout.end(), [id](const ControlLayout& c) { return c.id == id; });
}

std::string_view controlObjectName(ControlId id)
{
    // The window takes its name from windowObjectName because it has no row, while any other id
    // reads its own row, so cutButton gives "按钮_开始分割".
    return id == ControlId::window ? windowObjectName : layoutOf(id).objectName;
}

Point centredWindowPosition(int screenWidth, int screenHeight)
{
    // Centres the outer size with truncating division: on a 1920 by 1080 screen, (1920 - 631) / 2
    // = 644 and (1080 - 205) / 2 = 437. A screen narrower than 631 pixels gives a negative x.
    return {(screenWidth - windowOuterWidth) / 2, (screenHeight - windowOuterHeight) / 2};
}
