// SPDX-License-Identifier: MIT
#pragma once

// The job state, the fakes of tests/fakes/fake_ui.h and the real event routing, wired
// together: events go in through JobHandlers as the window would raise them, and every step
// the handlers take lands in one CallLog.

#include "job/handler_context.h"
#include "job/job_handlers.h"
#include "job/job_state.h"
#include "engine/file_access.h"
#include "fakes/fake_ui.h"

#include <cstdint>
#include <initializer_list>

// Logs each use of the files and finds none: every source is missing, every write fails.
class LoggingFileAccess : public FileAccess {
public:
    explicit LoggingFileAccess(CallLog& log) : log(log) {}
    OpenedSource openSource(const std::string& path) override
    {
        log.push_back("open " + path);
        return {nullptr, std::make_error_code(std::errc::no_such_file_or_directory)};
    }
    std::error_code replaceFile(const std::string& path, SourceFile&, std::span<const OutputPiece>,
                                const WriteProgress&) override
    {
        log.push_back("replace " + path);
        return std::make_error_code(std::errc::io_error);
    }
    CallLog& log;
};

struct HandlerHarness : FakeUi {
    JobState state;
    LoggingFileAccess files{log};
    HandlerContext context = contextWith(state, files);
    JobHandlers handlers{context};

    void click(ControlId button) { handlers.clicked(button); }
    void report(std::int32_t value) { handlers.positionFeedback(value); }
    void reports(std::initializer_list<std::int32_t> values)
    {
        for (std::int32_t value : values)
            report(value);
    }
    // A user step of the slider.
    void dragSliderTo(std::int32_t position) { handlers.sliderPositionChanged(position); }
    // Takes both marks the way the user does: play to a place, click the button.
    void markStretch(std::int32_t start, std::int32_t end)
    {
        report(start);
        click(ControlId::startMarkButton);
        report(end);
        click(ControlId::endMarkButton);
    }
};
