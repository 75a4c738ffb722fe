// SPDX-License-Identifier: MIT
#include "job/shell_handlers.h"

#include "job/job_view.h"
#include "job/menu_settings.h"
#include "job/segment_cut.h"
#include "job/texts.h"
#include "engine/preview_player.h"

void onWindowCreated(HandlerContext& context)
{
    context.view.showTitle(texts::productCaption);
    // Only kept values that are among a setting's choices are taken; the window then shows every
    // setting.
    restoreKeptSettings(context);
}

void onHelpClicked(HandlerContext& context)
{
    context.view.tell({texts::help, MessageKind::plain, texts::productCaption});
}

void onWindowClosing(HandlerContext& context)
{
    context.player.stop();
    // Returns without waiting; runProgram joins the cut's thread after the event loop.
    cancelRunningCut(context);
}
