// SPDX-License-Identifier: MIT
// One cut through the cut button's handler, with the real file access and the window faked:
// prints the seconds the handler took. With --no-cut it sets up everything the same way and
// does not click, so that its peak memory is the idle program's against which the cut's is
// measured. Used by bench/cutting/cut.sh.
//   cut_driver [--no-cut] SOURCE OUTPUT START END

#include "window/posix_file_access.h"
#include "job/job_state.h"
#include "job/segment_cut.h"
#include "fakes/armed_job.h"
#include "fakes/fake_ui.h"

#include <chrono>
#include <iostream>
#include <string_view>

namespace {

// Clicks the cut button; prints the seconds the handler took, or why the cut failed.
int cut(HandlerContext& context, const std::vector<Message>& told)
{
    const auto start = std::chrono::steady_clock::now();
    onCutClicked(context);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

    if (told.size() != 1 || told[0].kind != MessageKind::information) {
        std::cerr << "the cut failed: " << (told.empty() ? "no message" : told[0].text) << "\n";
        return 1;
    }
    std::cout << took.count() << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const bool idle = argc == 6 && std::string_view(argv[1]) == "--no-cut";
    if (argc != 5 && !idle) {
        std::cerr << "usage: cut_driver [--no-cut] SOURCE OUTPUT START END\n";
        return 2;
    }
    char** job = argv + argc - 4;
    FakeUi ui;
    JobState state = armedJob(job[0], job[1], std::stoi(job[2]), std::stoi(job[3]));
    PosixFileAccess files;
    HandlerContext context = ui.contextWith(state, files);

    return idle ? 0 : cut(context, ui.view.told);
}
