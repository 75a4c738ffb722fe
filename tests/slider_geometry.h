// SPDX-License-Identifier: MIT
#pragma once

// Where the parts of a real slider are drawn, for tests that click and drag it.

#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

// The centre of one part of the slider (its handle, its groove) in its own coordinates.
inline QPoint sliderPartCentre(const QSlider* slider, QStyle::SubControl part)
{
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.tickPosition = slider->tickPosition();
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, part, slider).center();
}
