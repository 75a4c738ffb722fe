// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

// A thread for work that must not hold up the GUI thread (the cut), one piece of work at a
// time. The work tells the GUI thread its news by posting; nothing waits for the GUI thread.
class WorkThread {
public:
    virtual ~WorkThread() = default;
    // GUI thread: runs `work` on a thread of its own and returns at once. The work started
    // before has been joined. Throws std::system_error when no thread can be started; `work`
    // is then not run.
    virtual void start(std::function<void()> work) = 0;
    // GUI thread: waits until the work started last has returned; returns at once when none
    // runs.
    virtual void join() = 0;
};
