#include "cutting/segment_cut.h"

#include "app/controls.h"
#include "app/job_state.h"
#include "app/window_layout.h"
#include "cutting/file_access.h"

#include <algorithm>

namespace {

const std::string readErrorText = "取数据错误，请重试!";
// Followed by the output path.
const std::string writeErrorPrefix = "无法写入输出文件：";
const std::string successText = "分割成功!";
// The two titles differ on purpose: the error title has a space before 提示您.
const std::string errorTitle = "Quorvel1.0版 提示您...";
const std::string successTitle = "Quorvel1.0版提示您...";

// Where the marked stretch lies in the source, in bytes.
struct Stretch {
    std::int64_t offset;
    std::int64_t count;
};

// A byte count from real arithmetic: truncated toward zero; beyond the 64-bit range, which
// only absurd marks reach, it saturates.
std::int64_t truncatedBytes(double value)
{
    constexpr double limit = 9.2e18;
    return static_cast<std::int64_t>(std::clamp(value, -limit, limit));
}

// Offset and count are each truncated on their own, so the stretch may end one byte short
// of where truncating `end` percent would put it: 29 bytes marked 0 to 100 give 28.
Stretch stretchOf(std::int64_t length, std::int32_t start, std::int32_t end)
{
    const double onePercent = static_cast<double>(length) / 100.0;
    return {truncatedBytes(onePercent * start),
            truncatedBytes(onePercent * (static_cast<double>(end) - static_cast<double>(start)))};
}

// Steps the bar one by one from wherever it stands up to full.
void runProgressBarToFull(Controls& controls)
{
    while (controls.position(ControlId::cutProgressBar) < progressMaximum)
        controls.setPosition(ControlId::cutProgressBar, controls.position(ControlId::cutProgressBar) + 1);
}

enum class CutOutcome { readFailed, writeFailed, written };

// Reads the marked stretch, runs the bar, writes the stretch to the output. The source is
// closed and the bytes released before this returns, whatever happened.
CutOutcome copyMarkedStretch(HandlerContext& context)
{
    const JobState& state = context.state;
    const std::unique_ptr<SourceFile> source = context.files.openSource(state.path(JobState::sourcePath));
    if (!source)
        return CutOutcome::readFailed;
    const Stretch stretch =
        stretchOf(source->length(), state.position(JobState::startMark), state.position(JobState::endMark));
    const std::unique_ptr<ByteBlock> stretchBytes = source->read(stretch.offset, stretch.count);
    if (!stretchBytes)
        return CutOutcome::readFailed;

    runProgressBarToFull(context.controls);
    const std::string& output = state.path(JobState::outputPath);
    // Replacing the source would destroy the very bytes being cut.
    if (source->isSameFileAs(output) || !context.files.replaceFile(output, stretchBytes->bytes()))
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
