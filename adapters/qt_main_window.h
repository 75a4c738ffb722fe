#pragma once

#include "adapters/qt_file_dialog.h"
#include "app/controls.h"
#include "app/startup.h"

#include <QWidget>

#include <map>
#include <memory>

class WindowEvents;

// The main window built with Qt widgets from the window layout. Implements the control
// seam over those widgets: captions, visibility, contents, positions and moves by ControlId,
// and the modal message boxes. Lives on the GUI thread.
class QtMainWindow : public MainWindow, public Controls, public MessageBoxes {
public:
    QtMainWindow();
    ~QtMainWindow() override;

    // MainWindow
    Controls& controls() override { return *this; }
    MessageBoxes& messages() override { return *this; }
    FileDialog& fileDialog() override { return dialog; }
    void connect(WindowEvents& events) override;
    void raiseCreatedAndShow() override;

    // Controls
    void setCaption(ControlId control, const std::string& text) override;
    void setVisible(ControlId control, bool visible) override;
    std::string content(ControlId control) const override;
    void setContent(ControlId control, const std::string& text) override;
    std::int32_t position(ControlId control) const override;
    void setPosition(ControlId control, std::int32_t value) override;
    void move(ControlId control, std::optional<std::int32_t> left, std::optional<std::int32_t> top,
              std::optional<std::int32_t> width, std::optional<std::int32_t> height) override;
    std::shared_ptr<FeedbackTarget> feedbackTarget(ControlId control) override;

    // MessageBoxes
    void show(const std::string& text, MessageStyle style, const std::string& title) override;

    // The top-level widget and the widget of a control, for tests and accessibility.
    QWidget* window() const { return top.get(); }
    QWidget* widget(ControlId control) const { return widgets.at(control); }

private:
    void createControls();
    void stackAndShowControls();
    void setTabOrder();
    template <class W> W* as(ControlId control) const;

    std::unique_ptr<QWidget> top;
    std::map<ControlId, QWidget*> widgets; // owned by top through Qt's parent chain
    QtFileDialog dialog;
    WindowEvents* events = nullptr;
};

// Shows a modal box with the given text, style and title, with no owner window.
void showMessageBox(const std::string& text, MessageStyle style, const std::string& title);
