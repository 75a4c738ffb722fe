#include "job/segment_cut.h"

#include "job/job_state.h"
#include "job/job_view.h"
#include "job/texts.h"
#include "engine/cut_plan.h"
#include "engine/file_access.h"
#include "engine/position_map.h"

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

// How a cut ended; a failure says why on the message's second line, unless there is no
// cause to tell (marks that hold nothing).
struct CutOutcome {
    enum Result { readFailed, writeFailed, written } result;
    std::string cause;
};

// Plans the output from the source's position map, runs the bar, writes the output. The
// source is closed before this returns, whatever happened.
CutOutcome copyMarkedStretch(HandlerContext& context)
{
    const JobState& state = context.state;
    const OpenedSource source = context.files.openSource(state.sourcePath);
    if (!source.file)
        return {CutOutcome::readFailed, textOf(source.cause, readCauses)};
    const std::shared_ptr<const PositionMap> map = context.maps.mapOf(*source.file);
    if (!map)
        return {CutOutcome::readFailed, textOf(std::make_error_code(std::errc::io_error), readCauses)};
    const std::optional<std::vector<OutputPiece>> pieces = planCut(*map, state.startMark, state.endMark);
    if (!pieces)
        return {CutOutcome::readFailed, ""};

    context.view.runCutProgress();
    const std::string& output = state.outputPath;
    // Replacing the source would destroy the very bytes being cut.
    if (source.file->isSameFileAs(output))
        return {CutOutcome::writeFailed, texts::outputIsSource};
    if (const std::error_code cause = context.files.replaceFile(output, *source.file, *pieces))
        return {CutOutcome::writeFailed, textOf(cause, writeCauses)};
    return {CutOutcome::written, ""};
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
