// SPDX-License-Identifier: MIT
#pragma once

#include "job/handler_context.h"
#include "job/window_events.h"

// Routes each event of the window to the handler that owns it. Every handler is entered here
// (see enter()), on the GUI thread.
class JobHandlers : public WindowEvents {
public:
    explicit JobHandlers(HandlerContext context) : context(context) {}

    void created() override;
    void clicked(ControlId button) override;
    void markKeyPressed(Mark mark) override;
    void currentMarkStepped(std::int32_t steps, MarkStep size) override;
    void markWheeled(Mark mark, std::int32_t steps, MarkStep size) override;
    void sliderPositionChanged(std::int32_t position) override;
    void sourceDropped(const std::string& path) override;
    void positionFeedback(std::int32_t value) override;
    void sourceMapped() override;
    void cutProgressed(std::int32_t percent) override;
    void cutEnded() override;
    void previewUnheard() override;
    void settingChosen(Setting setting, std::int32_t value) override;
    void loudnessMeasured(std::uint64_t measure, const LoudnessPart& part) override;
    void pauseStepPressed(PauseDirection direction) override;
    // Ends the preview and cancels a running cut; from then on no event reaches a handler.
    void closing() override;

    // GUI thread, at start-up once the window is shown: the file named on the command line
    // becomes the source, as if chosen in the file dialog.
    void openAtStart(const std::string& path);

private:
    template <class Handler> void enter(Handler handler);

    HandlerContext context;
    bool windowClosing = false;
};
