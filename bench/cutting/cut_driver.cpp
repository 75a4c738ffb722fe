// SPDX-License-Identifier: MIT
// One cut through the cut button's handler, with the real file access and the window faked:
// prints the seconds the handler took. With --no-cut it sets up everything the same way and
// does not click, so that its peak memory is the idle program's against which the cut's is
// measured. Used by bench/cutting/cut.sh.
//   cut_driver [--no-cut] SOURCE OUTPUT START END

#include "window/posix_file_access.h"
#include "job/job_handlers.h"
#include "job/job_state.h"
#include "job/segment_cut.h"
#include "fakes/armed_job.h"
#include "fakes/fake_ui.h"

#include <chrono>
#include <iostream>
#include <string_view>

namespace {

// Clicks the cut button, which runs the cut at once on the faked cut thread, and hands its
// news to the handlers; prints the seconds this took, or why the cut failed.
int cut(FakeUi& ui, HandlerContext& context)
{
    JobHandlers handlers(context);
    const auto start = std::chrono::steady_clock::now();
    handlers.clicked(ControlId::cutButton);
    ui.deliverCutNews(handlers);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const std::vector<Message>& told = ui.view.told;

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

    return idle ? 0 : cut(ui, context);
}
