// SPDX-License-Identifier: MIT
#pragma once

// Every text the program shows the user, but the captions and purposes of the window's
// controls, which stand in their rows of the window layout (window_layout.cpp), and the titles
// and choices of the right-click menu, which stand in its table (menu_settings.cpp).

#include "job/version.h"

#include <cstdint>
#include <string>

namespace texts {

// The window's caption, and the title of every box but the cut's.
inline constexpr char productCaption[] = "Quorvel" QUORVEL_VERSION "版";
// The titles of the cut's boxes. They differ on purpose: the failure's has a space before 提示您.
inline constexpr char cutFailedTitle[] = "Quorvel" QUORVEL_VERSION "版 提示您...";
inline constexpr char cutDoneTitle[] = "Quorvel" QUORVEL_VERSION "版提示您...";

// The Help button's box: lines joined by "\r\n", with no break after the last.
inline constexpr char help[] =
    "功能：对MP3文件进行任意分割。\r\n"
    "\r\n"
    "作用：制作手机铃声、复读等。\r\n"
    "\r\n"
    "步骤：\r\n"
    "1、\t打开要分割的MP3音乐文件\r\n"
    "2、\t选择分割后保存的音乐文件位置。\r\n"
    "3、\t点\"播放\"\r\n"
    "4、\t播放到或拖运到要分割的开头位置， 点\"开始位置\"\r\n"
    "5、\t播放到或拖运到要分割的结束位置， 点\"结束位置\"\r\n"
    "6、\t试听效果，不满意点\"停止\"，重复4，5步，满意，点\"开始割切\"。\r\n"
    "\r\n"
    "                    Quorvel " QUORVEL_VERSION ": cut a stretch out of an MP3 file.\r\n"
    "                    Written in C++ with Qt, libmpg123 and SDL.\r\n"
    "                    MIT License: free to use, copy, change and share.";

// The first playback of a run that no sound device would play.
inline constexpr char noSoundDevice[] = "没有可用的声音设备，预览将无声播放。";

// Start-up, when the window cannot be built; the program ends after it.
inline constexpr char windowFailed[] = "无法创建主窗口，程序将退出。";
// A handler that could not finish; the second is followed by the system's own words for the cause.
inline constexpr char outOfMemory[] = "内存不足，操作未能完成。";
inline constexpr char systemFailurePrefix[] = "操作未能完成：";

// The cut's outcomes. The failure to write is followed by the output path. A failure tells
// its cause on a second line, in one of the words below or in the system's own.
inline constexpr char cutDone[] = "分割成功!";
inline constexpr char readFailed[] = "取数据错误，请重试!";
inline constexpr char writeFailedPrefix[] = "无法写入输出文件：";
inline constexpr char fileMissing[] = "文件不存在";
inline constexpr char noReadPermission[] = "没有读取权限";
inline constexpr char notARegularFile[] = "不是普通文件";
inline constexpr char sourceChanged[] = "源文件在分割时被改动";
inline constexpr char diskFull[] = "磁盘空间不足";
inline constexpr char noWritePermission[] = "没有写入权限";
inline constexpr char folderMissing[] = "文件夹不存在";
// The output's folder may not be written, though the output itself may: the new file is made
// there before it replaces the old one.
inline constexpr char folderNotWritable[] = "文件夹没有写入权限";
// The output belongs to another user or group, which the new file may not be given.
inline constexpr char ownershipNotKept[] = "无法保留原文件的所有者和组";
inline constexpr char attributesNotKept[] = "无法保留原文件的扩展属性";
inline constexpr char outputIsSource[] = "输出文件就是源文件";
// Marks that hold nothing, as the read failure's second line: the end at or before the start,
// or no whole frame (in a file without MPEG audio, no whole byte) between them.
inline constexpr char endNotAfterStart[] = "结束位置不在开始位置之后";
inline constexpr char lessThanAFrame[] = "标记之间不足一帧";
inline constexpr char lessThanAByte[] = "标记之间不足一个字节";
// A source that cannot be cut, as the read failure's second line: MPEG audio with no frame of
// sound (a Xing/Info frame alone), or a free-format stream.
inline constexpr char noAudioFrames[] = "文件中没有MPEG音频帧";
inline constexpr char freeFormatUnsupported[] = "不支持自由格式的MP3";

// The cut's refusals of fades and a volume, each the whole message. A volume is told as
// decibels() tells it, with the nearest one that would be taken.
inline constexpr char gainNeedsLayerIII[] = "只有 MPEG 第三层（MP3）音频才能淡入、淡出或调整音量。";
std::string volumeOutOfRange(int askedSteps, int fittingSteps);
std::string volumeClips(int askedSteps, int fittingSteps);
std::string clippingUnchecked(int askedSteps);

// The file dialog: the one type of file it offers, and its warnings about a name it refuses,
// each followed by a line with the path.
inline constexpr char musicFiles[] = "音乐文件";
inline constexpr char refusedMissingFile[] = "文件不存在：";
inline constexpr char refusedMissingFolder[] = "文件夹不存在：";
// What the save dialog adds to the source's name, in place of its ".mp3", to propose an output.
inline constexpr char clipSuffix[] = "-片段.mp3";

// What the mark buttons' tooltips and the mark labels' tooltips tell of the keys and the wheel,
// which move marks to a frame: [ and ] take a mark at the frame being heard; , and . move the
// current mark by one frame, < and > by a tenth of a second, Ctrl+, and Ctrl+. to the pause
// before or after it; the wheel over a mark's label moves that mark. A label's tooltip has this
// below the time of its mark.
inline constexpr char startMarkButtonTip[] = "把开始位置设在当前播放的百分比。\n按 [ 键：设在此刻听到的那一帧。\n"
                                             "按 Ctrl+, 或 Ctrl+. 键：把当前标记移到前一个或后一个停顿处。";
inline constexpr char endMarkButtonTip[] = "把结束位置设在当前播放的百分比，并循环试听。\n按 ] 键：设在此刻听到的那一帧。\n"
                                           "按 Ctrl+, 或 Ctrl+. 键：把当前标记移到前一个或后一个停顿处。";
inline constexpr char markLabelKeys[] = "按 , 或 . 键：当前标记（底色高亮的那个）前后移动一帧；按 < 或 > 键：移动 0.1 秒；\n"
                                        "按 Ctrl+, 或 Ctrl+. 键：移到前一个或后一个停顿处。\n"
                                        "在标记上转动滚轮：移动这个标记一帧，按住 Shift 移动 0.1 秒。";

// What a screen reader adds to the purpose of the current mark's label ("开始位置标记").
inline constexpr char currentMarkNote[] = "（当前标记）";

// A whole percentage as the window shows it: the decimal integer followed by "%" ("-5%", "100%").
std::string percent(std::int32_t value);

// A time to the nearest tenth of a second, as minutes, seconds and tenths, with hours in front
// from an hour on: "4:05.0", "1:02:05.5". A negative time reads as 0.
std::string clockTime(double seconds);

// A time to the nearest hundredth of a second, as a mark at a frame shows it: "1:23.45",
// "1:02:05.50". A negative time reads as 0.
std::string markTime(double seconds);

// The tooltip of a mark at a frame: its time as markTime() gives it beside the song's length
// as clockTime() does, and its share of the song in tenths of a percent:
// "1:23.45 / 4:05.0 (34.2%)".
std::string markTip(double seconds, double lengthSeconds, std::int64_t tenthsOfAPercent);

// A volume in steps of 1.5 dB, as decibels with their sign: "+4.5 dB", "-3 dB", "0 dB".
std::string decibels(int steps);

// The time of a place in the song beside the song's length, each as clockTime() gives it:
// "1:23.4 / 4:05.0", "59:59.9 / 1:02:03.5".
std::string placeTime(double seconds, double lengthSeconds);

} // namespace texts
