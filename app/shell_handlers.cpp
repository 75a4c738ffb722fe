#include "app/shell_handlers.h"

#include "app/controls.h"
#include "app/texts.h"
#include "preview/preview_player.h"

void onWindowCreated(HandlerContext& context)
{
    context.controls.setCaption(ControlId::window, texts::productCaption);
}

void onHelpClicked(HandlerContext& context)
{
    context.messages.show(texts::help, MessageStyle::plain, texts::productCaption);
}

void onWindowClosing(HandlerContext& context)
{
    context.player.stop();
}
