// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <thread>

// Waits up to ten seconds for `condition`, looking every 5 ms: for what another thread does.
template <class Condition>
bool pollFor(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
