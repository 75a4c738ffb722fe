// SPDX-License-Identifier: MIT
#include "window/qt_accessible_label.h"

#include "window/qt_widgets.h"

#include <mutex>

AccessibleLabel::AccessibleLabel(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

QString AccessibleLabel::shown() const
{
    // widget() is the QLabel given to the constructor, so the cast holds, and each call reads the
    // label's current text.
    return static_cast<const QLabel*>(widget())->text();
}

QString AccessibleLabel::text(QAccessible::Text t) const
{
    // Only the name is replaced by the shown text; the description and every other role still come
    // from QAccessibleWidget.
    return t == QAccessible::Name ? shown() : QAccessibleWidget::text(t);
}

void* AccessibleLabel::interface_cast(QAccessible::InterfaceType type)
{
    // This object implements the text interface itself, so it hands out its own pointer for it.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

void AccessibleLabel::selection(int, int* startOffset, int* endOffset) const
{
    *startOffset = 0;
    *endOffset = 0;
}

QString AccessibleLabel::text(int startOffset, int endOffset) const
{
    // Offsets count QString units: for "37%", text(1, 3) gives "7%".
    return shown().mid(startOffset, endOffset - startOffset);
}

int AccessibleLabel::characterCount() const
{
    return int(shown().size());
}

// The window's labels draw their one line from the left edge of their contents, centred
// vertically, with no indent.
QRect AccessibleLabel::characterRect(int offset) const
{
    const QString text = shown();
    // Any offset outside the text, and so every offset of an empty label, gives an empty
    // rectangle.
    if (offset < 0 || offset >= text.size())
        return {};
    const QWidget* label = widget();
    const QFontMetrics metrics = label->fontMetrics();
    const QRect contents = label->contentsRect();
    // For offset 2 of "37%", x starts after the advance of "37"; y centres one line of the font's
    // height in the contents.
    const QPoint topLeft(contents.left() + metrics.horizontalAdvance(text.left(offset)),
                         contents.top() + (contents.height() - metrics.height()) / 2);
    return {label->mapToGlobal(topLeft), QSize(metrics.horizontalAdvance(text.at(offset)), metrics.height())};
}

int AccessibleLabel::offsetAtPoint(const QPoint& point) const
{
    // Each character's rectangle is measured in turn and the first that contains the point wins; a
    // point outside them all gives -1.
    for (int offset = 0; offset < characterCount(); ++offset)
        if (characterRect(offset).contains(point))
            return offset;
    return -1;
}

QString AccessibleLabel::attributes(int, int* startOffset, int* endOffset) const
{
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}

namespace {

QAccessibleInterface* accessibleLayoutLabel(const QString&, QObject* object)
{
    auto* label = dynamic_cast<LayoutLabel*>(object);
    // Any other object gets null, so Qt goes on to its other factories or its own interface.
    return label ? new AccessibleLabel(label) : nullptr;
}

} // namespace

void installAccessibleLabels()
{
    static std::once_flag installed;
    // call_once keeps the factory from being installed twice, even when several threads call at
    // once.
    std::call_once(installed, [] { QAccessible::installFactory(accessibleLayoutLabel); });
}
