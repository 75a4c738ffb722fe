// SPDX-License-Identifier: MIT
#include "job/segment_cut.h"

#include "job/job_state.h"
#include "job/job_view.h"
#include "job/marking.h"
#include "job/texts.h"
#include "job/work_thread.h"
#include "engine/file_access.h"

#include <memory>
#include <span>
#include <system_error>
#include <utility>

namespace {

std::error_condition conditionOf(OutputFault fault)
{
    return make_error_code(fault).default_error_condition();
}

// A known cause of a failure and how the message's second line tells it.
struct CauseText {
    std::error_condition cause;
    const char* text;
};

const CauseText readCauses[] = {{std::errc::no_such_file_or_directory, texts::fileMissing},
                                {std::errc::permission_denied, texts::noReadPermission},
                                {notARegularFile, texts::notARegularFile},
                                {sourceChanged().default_error_condition(), texts::sourceChanged}};
const CauseText writeCauses[] = {{std::errc::no_space_on_device, texts::diskFull},
                                 {std::errc::file_too_large, texts::diskFull},
                                 {std::errc::permission_denied, texts::noWritePermission},
                                 {std::errc::operation_not_permitted, texts::noWritePermission},
                                 {std::errc::read_only_file_system, texts::noWritePermission},
                                 {std::errc::no_such_file_or_directory, texts::folderMissing},
                                 {std::errc::not_a_directory, texts::folderMissing},
                                 {notARegularFile, texts::notARegularFile},
                                 {conditionOf(OutputFault::folderNotWritable), texts::folderNotWritable},
                                 {conditionOf(OutputFault::ownershipNotKept), texts::ownershipNotKept},
                                 {conditionOf(OutputFault::attributesNotKept), texts::attributesNotKept}};

// The cause in plain words where it is a known one, the system's own message otherwise.
std::string textOf(std::error_code cause, std::span<const CauseText> known)
{
    for (const CauseText& c : known)
        if (cause == c.cause)
            return c.text;
    return cause.message();
}

// How a cut ended; a failure says why on the message's second line, and fades or a volume
// refused say why in the whole message.
struct CutOutcome {
    enum Result { readFailed, writeFailed, gainRefused, written, cancelled } result;
    std::string cause;
};

CutOutcome outcomeOf(const StretchCutResult& result, int volumeSteps)
{
    switch (result.outcome) {
    case StretchCutResult::written:
        return {CutOutcome::written, ""};
    case StretchCutResult::cancelled:
        return {CutOutcome::cancelled, ""};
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
    case StretchCutResult::noFrameOfSound:
        return {CutOutcome::readFailed, texts::noAudioFrames};
    case StretchCutResult::freeFormat:
        return {CutOutcome::readFailed, texts::freeFormatUnsupported};
    case StretchCutResult::gainNeedsLayerIII:
        return {CutOutcome::gainRefused, texts::gainNeedsLayerIII};
    case StretchCutResult::volumeOutOfRange:
        return {CutOutcome::gainRefused, texts::volumeOutOfRange(volumeSteps, result.volumeThatFits)};
    case StretchCutResult::volumeClips:
        return {CutOutcome::gainRefused, texts::volumeClips(volumeSteps, result.volumeThatFits)};
    case StretchCutResult::clippingUnchecked:
        return {CutOutcome::gainRefused, texts::clippingUnchecked(volumeSteps)};
    case StretchCutResult::timeWithoutAudio:
    case StretchCutResult::startPastEnd:
    case StretchCutResult::endPastEnd:
        break;
    }
    // A mark is never a time, and a frame only where the source has sound; it lies past the end
    // only once the source has been shortened since the mark was taken.
    return {CutOutcome::readFailed, ""};
}

// The first line, then the cause on a second line when there is one.
std::string withCause(const std::string& text, const std::string& cause)
{
    return cause.empty() ? text : text + "\n" + cause;
}

void tellOutcome(HandlerContext& context, const CutOutcome& outcome, const std::string& outputPath)
{
    switch (outcome.result) {
    case CutOutcome::readFailed:
        context.view.tell({withCause(texts::readFailed, outcome.cause), MessageKind::error, texts::cutFailedTitle});
        break;
    case CutOutcome::writeFailed:
        context.view.tell({withCause(texts::writeFailedPrefix + outputPath, outcome.cause),
                           MessageKind::error, texts::cutFailedTitle});
        break;
    case CutOutcome::gainRefused:
        context.view.tell({outcome.cause, MessageKind::error, texts::cutFailedTitle});
        break;
    case CutOutcome::written:
        context.view.tell({texts::cutDone, MessageKind::information, texts::cutDoneTitle});
        break;
    case CutOutcome::cancelled: // whoever cancelled knows
        break;
    }
}

// A stretch armed by an end mark and an output chosen: the output's box, which shows the
// chosen path and nothing else, is not empty.
bool isReadyToCut(const JobState& state)
{
    return state.stretchArmed && state.endMark && !state.outputPath.empty();
}

// How much of the output is written, as a whole percentage of its bytes.
std::int32_t percentWritten(std::uint64_t written, std::uint64_t total)
{
    return total == 0 ? 100 : static_cast<std::int32_t>(written * 100 / total);
}

// What the cut's thread runs: the cut, its progress sent to the window whenever the percentage
// written changes, and, last, the news of its end.
std::function<void()> cutWork(HandlerContext& context, std::shared_ptr<RunningCut> cut)
{
    return [&files = context.files, &maps = context.maps, decoders = context.makeDecoder,
            news = context.view.cutNewsTarget(), cut = std::move(cut)] {
        std::int32_t shown = -1;
        const auto progress = [&](std::uint64_t written, std::uint64_t total) {
            const std::int32_t percent = percentWritten(written, total);
            if (percent != std::exchange(shown, percent))
                news->progressed(percent);
        };
        try {
            cut->result = cutStretch(files, maps, decoders, cut->stretch, {progress, &cut->cancelled});
        } catch (...) {
            cut->failure = std::current_exception(); // rethrown on the GUI thread
        }
        news->ended();
    };
}

} // namespace

void onCutClicked(HandlerContext& context)
{
    JobState& state = context.state;
    if (!isReadyToCut(state) || state.runningCut)
        return;
    auto cut = std::make_shared<RunningCut>();
    cut->stretch = {state.sourcePath, state.outputPath, stretchStart(state), *state.endMark,
                    stretchGainOf(state.settings)};
    context.cutThread.start(cutWork(context, cut));
    state.runningCut = std::move(cut);
}

void onCutProgressed(HandlerContext& context, std::int32_t percent)
{
    if (context.state.runningCut)
        context.view.showCutProgress(percent);
}

void onCutEnded(HandlerContext& context)
{
    if (!context.state.runningCut)
        return; // cancelled
    context.cutThread.join();
    const std::shared_ptr<RunningCut> cut = std::exchange(context.state.runningCut, nullptr);
    if (!cut->failure)
        tellOutcome(context, outcomeOf(cut->result, cut->stretch.gain.volumeSteps), cut->stretch.outputPath);
    context.view.resetCutProgress();
    if (cut->failure)
        std::rethrow_exception(cut->failure);
}

void cancelRunningCut(HandlerContext& context)
{
    if (!context.state.runningCut)
        return;
    context.state.runningCut->cancelled = true;
    context.state.runningCut = nullptr;
}
