// SPDX-License-Identifier: MIT
#pragma once

#include "job/work_thread.h"

#include <thread>

// The work thread on a standard thread, one for each piece of work. Destroying it waits for
// the work still running.
class StdWorkThread : public WorkThread {
public:
    ~StdWorkThread() override;
    void start(std::function<void()> work) override;
    void join() override;

private:
    std::thread thread;
};
