// SPDX-License-Identifier: MIT
#pragma once

#include "job/handler_context.h"

// The cut button: copies the marked stretch of the source into the output file.
void onCutClicked(HandlerContext& context);
