// SPDX-License-Identifier: MIT
#pragma once

#include <QAccessibleWidget>
#include <QLabel>

// What a screen reader reads of a label of the window: its name and its text are the text it
// shows ("37%", or nothing at all for an empty label, where Qt's own interface would read the
// title of the group box around it); its description says what the label is for. QLabel
// announces each new text as a change of the name. The text is read-only: no selection, the
// caret at its start.
class AccessibleLabel : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit AccessibleLabel(QLabel* label);

    QString text(QAccessible::Text t) const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    // QAccessibleTextInterface
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    // In screen coordinates, as assistive tools expect them.
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int, int) override {} // a label shows all of its text or cuts it off
    // One run of plain text without attributes.
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

private:
    QString shown() const;
};

// From the first call on, Qt gives every LayoutLabel an AccessibleLabel. Later calls do nothing.
void installAccessibleLabels();
