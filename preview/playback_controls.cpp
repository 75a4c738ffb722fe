#include "preview/playback_controls.h"

void onPlayClicked(HandlerContext&) {}
void onPauseClicked(HandlerContext&) {}
void onStopClicked(HandlerContext&) {}
void onSliderPositionChanged(HandlerContext&) {}
void onPositionFeedback(HandlerContext&, std::int32_t) {}
