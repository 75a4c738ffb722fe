// SPDX-License-Identifier: MIT
#include "window/std_work_thread.h"

StdWorkThread::~StdWorkThread()
{
    join();
}

void StdWorkThread::start(std::function<void()> work)
{
    // Waits for any earlier work first, because assigning over a joinable std::thread calls
    // std::terminate.
    join();
    thread = std::thread(std::move(work));
}

void StdWorkThread::join()
{
    if (thread.joinable())
        thread.join();
}
