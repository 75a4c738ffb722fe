#include "cutting/file_selection.h"

void onSourceBrowseClicked(HandlerContext&) {}
void onOutputBrowseClicked(HandlerContext&) {}
