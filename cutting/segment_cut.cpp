#include "cutting/segment_cut.h"

#include "app/controls.h"
#include "app/job_state.h"
#include "app/window_layout.h"
#include "cutting/cut_plan.h"
#include "preview/file_access.h"
#include "preview/position_map.h"

namespace {

const std::string readErrorText = "取数据错误，请重试!";
// Followed by the output path.
const std::string writeErrorPrefix = "无法写入输出文件：";
const std::string successText = "分割成功!";
// The two titles differ on purpose: the error title has a space before 提示您.
const std::string errorTitle = "Quorvel1.0版 提示您...";
const std::string successTitle = "Quorvel1.0版提示您...";

// Steps the bar one by one from wherever it stands up to full.
void runProgressBarToFull(Controls& controls)
{
    while (controls.position(ControlId::cutProgressBar) < progressMaximum)
        controls.setPosition(ControlId::cutProgressBar, controls.position(ControlId::cutProgressBar) + 1);
}

enum class CutOutcome { readFailed, writeFailed, written };

// Plans the output from the source's position map, runs the bar, writes the output. The
// source is closed before this returns, whatever happened.
CutOutcome copyMarkedStretch(HandlerContext& context)
{
    const JobState& state = context.state;
    const std::unique_ptr<SourceFile> source = context.files.openSource(state.path(JobState::sourcePath));
    if (!source)
        return CutOutcome::readFailed;
    const std::shared_ptr<const PositionMap> map = context.maps.mapOf(*source);
    if (!map)
        return CutOutcome::readFailed;
    const std::optional<std::vector<OutputPiece>> pieces =
        planCut(*map, state.position(JobState::startMark), state.position(JobState::endMark));
    if (!pieces)
        return CutOutcome::readFailed;

    runProgressBarToFull(context.controls);
    const std::string& output = state.path(JobState::outputPath);
    // Replacing the source would destroy the very bytes being cut.
    if (source->isSameFileAs(output) || context.files.replaceFile(output, *source, *pieces))
        return CutOutcome::writeFailed;
    return CutOutcome::written;
}

bool isReadyToCut(const HandlerContext& context)
{
    return context.state.segmentReady == 1 && !context.controls.content(ControlId::outputPathBox).empty();
}

} // namespace

void onCutClicked(HandlerContext& context)
{
    if (!isReadyToCut(context))
        return;
    switch (copyMarkedStretch(context)) {
    case CutOutcome::readFailed:
        context.messages.show(readErrorText, MessageStyle::error, errorTitle);
        return;
    case CutOutcome::writeFailed:
        context.messages.show(writeErrorPrefix + context.state.path(JobState::outputPath), MessageStyle::error,
                              errorTitle);
        break;
    case CutOutcome::written:
        context.messages.show(successText, MessageStyle::information, successTitle);
        break;
    }
    context.controls.setPosition(ControlId::cutProgressBar, 0);
}
