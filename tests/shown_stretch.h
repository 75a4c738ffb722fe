// SPDX-License-Identifier: MIT
#pragma once

// What the real window's marker strip shows, for tests that look at the window.

#include "window/qt_main_window.h"
#include "window/qt_widgets.h"

// Where the marker strip paints the marked stretch, in the frame around the strip; empty when
// it shows none.
inline QRect shownStretch(const QtMainWindow& window)
{
    const auto* strip = static_cast<MarkerStrip*>(window.widget(ControlId::markerStrip));
    const QRect area = strip->stretchArea();
    return strip->isVisible() && !area.isEmpty() ? area.translated(strip->pos()) : QRect();
}
