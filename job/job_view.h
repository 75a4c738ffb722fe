// SPDX-License-Identifier: MIT
#pragma once

#include "job/mark.h"
#include "job/menu_settings.h"
#include "engine/song_loudness.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

class FeedbackTarget;

// Where the cut's thread sends its news: to arrive on the GUI thread, in order, as the window's
// cutProgressed and cutEnded events, and to be dropped once the window no longer exists.
class CutNewsTarget {
public:
    virtual ~CutNewsTarget() = default;
    // The cut's thread, never waiting for the GUI thread: queues how much of the output is
    // written, a whole percentage of its bytes.
    virtual void progressed(std::int32_t percent) = 0;
    // The cut's thread, never waiting for the GUI thread, as the cut's last step: queues the
    // news that it has ended.
    virtual void ended() = 0;
};

// Where the thread that measures the source's loudness sends each part it measured: to arrive
// on the GUI thread, in order, as the window's loudnessMeasured events, and to be dropped once
// the window no longer exists.
class LoudnessNewsTarget {
public:
    virtual ~LoudnessNewsTarget() = default;
    // The measure's thread, never waiting for the GUI thread: queues a part measured by the
    // measure numbered `measure`.
    virtual void measured(std::uint64_t measure, LoudnessPart part) = 0;
};

// The icon a message box shows.
enum class MessageKind { plain, error, information };

struct Message {
    std::string text;
    MessageKind kind;
    std::string title;
};

// A file to read, which must exist, or a file to write, which the user agrees to replace
// when it exists.
enum class FileDialogKind { open, save };

// One entry of the file dialog's type list: the text it shows and the name pattern it offers.
struct FileType {
    std::string description;
    std::string pattern;
};

// What a mark's label shows: a whole percentage, as "37%" with the time of that percentage as
// its tooltip (see JobView::showPlaceTimes), or a frame between whole percentages, as `text`
// with `tip` as its tooltip.
struct FrameMarkText {
    std::string text;
    std::string tip;
    bool operator==(const FrameMarkText&) const = default;
};
using ShownMark = std::variant<std::int32_t, FrameMarkText>;

// What the job's handlers ask of the window, in the job's own terms. Nothing asked here raises
// an event of the window. Paths are the file system's bytes; one that is not UTF-8 is shown
// readably, and so is one within a message's text.
class JobView {
public:
    virtual ~JobView() = default;

    // GUI thread: the window's caption.
    virtual void showTitle(const std::string& title) = 0;
    // GUI thread: the play position, a whole percentage, in its label ("37%") and as the place
    // of the slider's thumb, which stays within the slider's range.
    virtual void showPlayPosition(std::int32_t position) = 0;
    // GUI thread: a mark in its label ("10%", "0:12.34"), with its tooltip.
    virtual void showMark(Mark mark, const ShownMark& shown) = 0;
    // GUI thread: the label of `mark` shows that it is the current mark, the one the mark keys
    // move; the other's does not.
    virtual void showCurrentMark(Mark mark) = 0;
    // GUI thread: the marker strip shows the stretch between the marks, given as shares of the
    // song in percent (12.5 is an eighth of the way); none when the end lies at or before the
    // start.
    virtual void showStretch(double start, double end) = 0;
    // GUI thread: the marker strip shows no stretch.
    virtual void hideStretch() = 0;
    // GUI thread: both mark labels empty, none of them current, and no stretch shown; the window
    // shows no marks.
    virtual void clearMarks() = 0;
    // GUI thread: the time of each place of the source, entry p for the whole percentage p
    // (0 to 100), as "1:23.4 / 4:05.0": from now on the tooltip of the play position's label,
    // of the slider and of each mark's label that shows a whole percentage is the entry of the
    // percentage it shows, and a mark label that shows nothing has none. No entries: no such
    // tooltips at all.
    virtual void showPlaceTimes(const std::vector<std::string>& times) = 0;
    // GUI thread: the source's loudness as far as measured, drawn across the strip under the
    // slider; where nothing is measured, nothing is drawn. The marked stretch lies over it.
    virtual void showLoudness(const SongLoudness& loudness) = 0;
    // GUI thread: the source's path in its box.
    virtual void showSourcePath(const std::string& path) = 0;
    // GUI thread: the output's path in its box.
    virtual void showOutputPath(const std::string& path) = 0;
    // GUI thread: the cut's progress bar shows `percent` (0 to 100) of the output written.
    virtual void showCutProgress(std::int32_t percent) = 0;
    // GUI thread: empties the cut's progress bar.
    virtual void resetCutProgress() = 0;
    // GUI thread: a modal box with one OK button and no owner window; returns once the user
    // has closed it. Events queued meanwhile (position reports) are handled nested in its wait.
    virtual void tell(const Message& message) = 0;
    // GUI thread: runs the one file dialog of the window modally, offering the given types,
    // opened on `proposed` when there is one, else on the path last confirmed in it by either
    // kind of use, else in a folder of the window's choosing. Gives the confirmed full path, or
    // nothing when the user cancelled or the dialog failed. Events queued meanwhile are handled
    // nested in its wait.
    virtual std::optional<std::string> chooseFile(FileDialogKind kind, std::span<const FileType> types,
                                                  const std::optional<std::string>& proposed) = 0;
    // GUI thread: where the preview player sends its position reports, so that they come back
    // as WindowEvents::positionFeedback.
    virtual std::shared_ptr<FeedbackTarget> playPositionTarget() = 0;
    // GUI thread: where the cut's thread sends its news, so that they come back as
    // WindowEvents::cutProgressed and cutEnded.
    virtual std::shared_ptr<CutNewsTarget> cutNewsTarget() = 0;
    // GUI thread: the right-click menu checks the choice of each setting, and the tooltip of
    // the strip under the slider is settingsSummary() of them (none when it is empty).
    virtual void showSettings(const MenuSettings& settings) = 0;
    // GUI thread: the value last kept for `setting` in this run or an earlier one, as kept;
    // nothing when none was, or what was kept is no number.
    virtual std::optional<std::int32_t> keptSetting(Setting setting) = 0;
    // GUI thread: keeps `value` for `setting`, beside the file dialog's settings, for later runs.
    virtual void keepSetting(Setting setting, std::int32_t value) = 0;
    // GUI thread: where the loudness measure sends its parts, so that they come back as
    // WindowEvents::loudnessMeasured.
    virtual std::shared_ptr<LoudnessNewsTarget> loudnessNewsTarget() = 0;
};
