// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

// Every control of the main window, in the window layout's order, plus the window itself.
// The object name of each (objectName() of its widget) is controlObjectName().
enum class ControlId {
    window,             // 窗口
    helpButton,         // 按钮1
    fileDialog,         // 通用对话框
    outerFrame,         // 分组框2
    sourceCaption,      // 标签19
    sourcePathBox,      // 编辑框_分割文件名
    sourceBrowseButton, // 按钮_分割打开
    endMarkLabel,       // 标签_止
    startMarkLabel,     // 标签_起
    cutProgressBar,     // 进度条_分割
    cutButton,          // 按钮_开始分割
    endMarkButton,      // 按钮_止点
    startMarkButton,    // 按钮_起点
    markFrame,          // 分组框1
    outputBrowseButton, // 按钮_分割保存
    outputPathBox,      // 编辑框_分割保存
    outputCaption,      // 标签20
    positionSlider,     // 滑块条_分割播放
    positionLabel,      // 标签_播放位置
    markerStrip,        // 标签_显示
    playButton,         // 按钮_分割播放
    pauseButton,        // 按钮_分割暂停
    stopButton,         // 按钮_分割停止
    stretchRuler,       // 标签21
};

std::string_view controlObjectName(ControlId id);
