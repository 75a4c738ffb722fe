#include "cutting/segment_cut.h"

void onCutClicked(HandlerContext&) {}
