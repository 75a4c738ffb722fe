#pragma once

#include "job/handler_context.h"

// The two browse buttons.
void onSourceBrowseClicked(HandlerContext& context);
void onOutputBrowseClicked(HandlerContext& context);
