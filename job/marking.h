// SPDX-License-Identifier: MIT
#pragma once

#include "job/handler_context.h"

#include <cstdint>

// The Start-position and End-position buttons and the audition loop.
void onStartMarkClicked(HandlerContext& context);
void onEndMarkClicked(HandlerContext& context);
// Run last for every position report: restarts at the start mark when an armed stretch
// reaches its end mark. Marks with no stretch between them (the end at or before the start)
// never loop.
void applyAuditionRule(HandlerContext& context, std::int32_t value);

// Forgets the marks when the window stops showing them (Stop, choosing a source): start and
// end mark 0, the stretch disarmed, and the window showing no marks. The play position is kept.
void forgetMarks(HandlerContext& context);
