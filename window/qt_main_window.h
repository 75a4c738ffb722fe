// SPDX-License-Identifier: MIT
#pragma once

#include "window/qt_file_dialog.h"
#include "job/control_id.h"
#include "job/job_view.h"
#include "job/startup.h"

#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class OpenTip;
class QMenu;
class SettingsMenu;
class WindowEvents;

// The main window built with Qt widgets from the window layout. Shows what the job's handlers
// ask through the view, runs their message boxes and file dialog, and raises the events of its
// controls. Lives on the GUI thread.
class QtMainWindow : public MainWindow, public JobView {
public:
    QtMainWindow();
    ~QtMainWindow() override;

    // MainWindow
    JobView& view() override { return *this; }
    void connect(WindowEvents& events) override;
    void raiseCreatedAndShow() override;

    // JobView
    void showTitle(const std::string& title) override;
    void showPlayPosition(std::int32_t position) override;
    void showMark(Mark mark, const ShownMark& shown) override;
    void showCurrentMark(Mark mark) override;
    void showStretch(double start, double end) override;
    void hideStretch() override;
    void clearMarks() override;
    void showPlaceTimes(const std::vector<std::string>& times) override;
    void showLoudness(const SongLoudness& loudness) override;
    void showSourcePath(const std::string& path) override;
    void showOutputPath(const std::string& path) override;
    void showCutProgress(std::int32_t percent) override;
    void resetCutProgress() override;
    void tell(const Message& message) override;
    std::optional<std::string> chooseFile(FileDialogKind kind, std::span<const FileType> types,
                                          const std::optional<std::string>& proposed) override;
    std::shared_ptr<FeedbackTarget> playPositionTarget() override;
    std::shared_ptr<CutNewsTarget> cutNewsTarget() override;
    void showSettings(const MenuSettings& settings) override;
    std::optional<std::int32_t> keptSetting(Setting setting) override;
    void keepSetting(Setting setting, std::int32_t value) override;
    std::shared_ptr<LoudnessNewsTarget> loudnessNewsTarget() override;

    // The top-level widget and the widget of a control, for tests and accessibility.
    QWidget* window() const { return top.get(); }
    QWidget* widget(ControlId control) const { return widgets.at(control); }
    // The right-click menu of the settings, for tests.
    QMenu* settingsMenu() const;

private:
    void createControls();
    void stackAndShowControls();
    void setTabOrder();
    // The keys that take and move marks, from anywhere in the window, and the wheel over the
    // marks' labels.
    void connectMarkKeys();
    void connectMarkWheels();
    template <class W> W* as(ControlId control) const;
    // Sets a label's text and paints it at once.
    void showText(ControlId label, const std::string& text);
    // The time of a place shown as a percentage; empty for none, or while no times are known.
    QString timeOf(std::optional<std::int32_t> percent) const;
    // The tooltip of a mark's label: its time, and what the keys and the wheel do to it; none
    // while it shows no mark.
    QString markTip(const std::optional<ShownMark>& shown) const;
    // Whether a mark's label marks it out as the current mark, and says so to screen readers.
    void showAsCurrent(Mark mark, bool current);
    // The tooltips of the play position's label, the slider and the marks' labels; one of them
    // that is open shows its new text at once.
    void showTimeTips();

    std::unique_ptr<QWidget> top;
    std::map<ControlId, QWidget*> widgets; // owned by top through Qt's parent chain
    QtFileDialog dialog;
    OpenTip* openTip; // owned by top
    SettingsMenu* menu; // owned by top
    std::vector<QString> placeTimes; // entry p: the time of p percent
    // What the labels show; a mark label that shows nothing has none.
    std::int32_t shownPosition = 0;
    std::optional<ShownMark> shownStart;
    std::optional<ShownMark> shownEnd;
    WindowEvents* events = nullptr;
};

// Shows a modal box with the message's text, icon and title, with no owner window.
void showMessageBox(const Message& message);
