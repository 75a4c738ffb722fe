// SPDX-License-Identifier: MIT
#include "job/segment_cut.h"

#include "job/job_state.h"
#include "job/job_view.h"
#include "job/texts.h"
#include "engine/file_access.h"
#include "engine/stretch_cut.h"

#include <span>
#include <system_error>

namespace {

// A known cause of a failure and how the message's second line tells it.
struct CauseText {
    std::errc cause;
    const char* text;
};

constexpr CauseText readCauses[] = {{std::errc::no_such_file_or_directory, texts::fileMissing},
                                    {std::errc::permission_denied, texts::noReadPermission},
                                    {notARegularFile, texts::notARegularFile}};
constexpr CauseText writeCauses[] = {{std::errc::no_space_on_device, texts::diskFull},
                                     {std::errc::file_too_large, texts::diskFull},
                                     {std::errc::permission_denied, texts::noWritePermission},
                                     {std::errc::operation_not_permitted, texts::noWritePermission},
                                     {std::errc::read_only_file_system, texts::noWritePermission},
                                     {std::errc::no_such_file_or_directory, texts::folderMissing},
                                     {std::errc::not_a_directory, texts::folderMissing}};

// The cause in plain words where it is a known one, the system's own message otherwise.
std::string textOf(std::error_code cause, std::span<const CauseText> known)
{
    for (const CauseText& c : known)
        if (cause == c.cause)
            return c.text;
    return cause.message();
}

// How a cut ended; a failure says why on the message's second line.
struct CutOutcome {
    enum Result { readFailed, writeFailed, written } result;
    std::string cause;
};

// Cuts the marked stretch, running the bar once it is planned.
CutOutcome copyMarkedStretch(HandlerContext& context)
{
    const JobState& state = context.state;
    const StretchCut cut{state.sourcePath, state.outputPath, Percent{state.startMark}, Percent{state.endMark}};
    const StretchCutResult result =
        cutStretch(context.files, context.maps, cut, [&context] { context.view.runCutProgress(); });
    switch (result.outcome) {
    case StretchCutResult::written:
        return {CutOutcome::written, ""};
    case StretchCutResult::sourceUnreadable:
        return {CutOutcome::readFailed, textOf(result.cause, readCauses)};
    case StretchCutResult::outputIsSource:
        return {CutOutcome::writeFailed, texts::outputIsSource};
    case StretchCutResult::outputUnwritable:
        return {CutOutcome::writeFailed, textOf(result.cause, writeCauses)};
    case StretchCutResult::endNotAfterStart:
        return {CutOutcome::readFailed, texts::endNotAfterStart};
    case StretchCutResult::nothingBetween:
        return {CutOutcome::readFailed, result.map->holdsAudio ? texts::lessThanAFrame : texts::lessThanAByte};
    case StretchCutResult::timeWithoutAudio:
    case StretchCutResult::startPastEnd:
    case StretchCutResult::endPastEnd:
        break;
    }
    // Marks are percentages: never a time, never past the end.
    return {CutOutcome::readFailed, ""};
}

// The first line, then the cause on a second line when there is one.
std::string withCause(const std::string& text, const std::string& cause)
{
    return cause.empty() ? text : text + "\n" + cause;
}

// A stretch armed and an output chosen: the output's box, which shows the chosen path and
// nothing else, is not empty.
bool isReadyToCut(const JobState& state)
{
    return state.stretchArmed && !state.outputPath.empty();
}

} // namespace

void onCutClicked(HandlerContext& context)
{
    if (!isReadyToCut(context.state))
        return;
    const CutOutcome outcome = copyMarkedStretch(context);
    switch (outcome.result) {
    case CutOutcome::readFailed:
        context.view.tell({withCause(texts::readFailed, outcome.cause), MessageKind::error, texts::cutFailedTitle});
        return;
    case CutOutcome::writeFailed:
        context.view.tell({withCause(texts::writeFailedPrefix + context.state.outputPath, outcome.cause),
                           MessageKind::error, texts::cutFailedTitle});
        break;
    case CutOutcome::written:
        context.view.tell({texts::cutDone, MessageKind::information, texts::cutDoneTitle});
        break;
    }
    context.view.resetCutProgress();
}
