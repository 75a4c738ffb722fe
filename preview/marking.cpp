#include "preview/marking.h"

void onStartMarkClicked(HandlerContext&) {}
void onEndMarkClicked(HandlerContext&) {}
void applyAuditionRule(HandlerContext&, std::int32_t) {}
