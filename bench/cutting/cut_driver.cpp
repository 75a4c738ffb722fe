// One cut through the cut button's handler, with the real file access and the window faked:
// prints the seconds the handler took. Used by bench/cutting/cut.sh.
//   cut_driver SOURCE OUTPUT START END

#include "adapters/posix_file_access.h"
#include "app/job_state.h"
#include "cutting/segment_cut.h"
#include "fakes/fake_ui.h"

#include <chrono>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::cerr << "usage: cut_driver SOURCE OUTPUT START END\n";
        return 2;
    }
    FakeUi ui;
    JobState state;
    PosixFileAccess files;
    HandlerContext context = ui.contextWith(state, files);

    state.setPath(JobState::sourcePath, argv[1]);
    state.setPath(JobState::outputPath, argv[2]);
    ui.controls.contents[ControlId::outputPathBox] = argv[2];
    state.setPosition(JobState::startMark, std::stoi(argv[3]));
    state.setPosition(JobState::endMark, std::stoi(argv[4]));
    state.segmentReady = 1;

    const auto start = std::chrono::steady_clock::now();
    onCutClicked(context);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

    const std::vector<ShownMessage>& shown = ui.messages.shown;
    if (shown.size() != 1 || shown[0].style != MessageStyle::information) {
        std::cerr << "the cut failed: " << (shown.empty() ? "no message" : shown[0].text) << "\n";
        return 1;
    }
    std::cout << took.count() << "\n";
    return 0;
}
