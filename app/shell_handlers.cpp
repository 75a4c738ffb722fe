#include "app/shell_handlers.h"

#include "app/controls.h"
#include "preview/preview_player.h"

#include <array>
#include <string_view>

void onWindowCreated(HandlerContext& context)
{
    context.controls.setCaption(ControlId::window, productCaption);
}

void onHelpClicked(HandlerContext& context)
{
    context.messages.show(helpText(), MessageStyle::plain, productCaption);
}

void onWindowClosing(HandlerContext& context)
{
    context.player.stop();
}

std::string helpText()
{
    static constexpr std::array<std::string_view, 15> lines{
        "功能：对MP3文件进行任意分割。",
        "",
        "作用：制作手机铃声、复读等。",
        "",
        "步骤：",
        "1、\t打开要分割的MP3音乐文件",
        "2、\t选择分割后保存的音乐文件位置。",
        "3、\t点\"播放\"",
        "4、\t播放到或拖运到要分割的开头位置， 点\"开始位置\"",
        "5、\t播放到或拖运到要分割的结束位置， 点\"结束位置\"",
        "6、\t试听效果，不满意点\"停止\"，重复4，5步，满意，点\"开始割切\"。",
        "",
        "                    Quorvel 1.0: cut a stretch out of an MP3 file.",
        "                    Written in C++ with Qt, libmpg123 and SDL.",
        "                    Free to use, copy and share.",
    };
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += "\r\n";
        text += lines[i];
    }
    return text;
}
