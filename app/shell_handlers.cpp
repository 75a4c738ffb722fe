/*
 * Handles the window's own events: sets the caption, shows help as a plain message titled with the
 * product caption, and stops the player on close.
 */
#include "app/shell_handlers.h"

#include "app/job_view.h"
#include "app/texts.h"
#include "preview/preview_player.h"

void onWindowCreated(HandlerContext& context)
{
    context.view.showTitle(texts::productCaption);
}

void onHelpClicked(HandlerContext& context)
{
    context.view.tell({texts::help, MessageKind::plain, texts::productCaption});
}

void onWindowClosing(HandlerContext& context)
{
    context.player.stop();
}
