// A call that must not block on a FIFO, run with a deadline: a regression
// fails its case instead of hanging the suite.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

namespace drvtest {

// Runs fn on a thread of its own and waits for it up to nDeadlineMs; true
// when it returned in time. A call still blocked then is freed by opening the
// FIFO at fifo for writing (what a blocking open of it for reading waits for)
// and closing it again, until the call returns.
template <class F>
bool ReturnsPromptly(F&& fn, const std::filesystem::path& fifo, int nDeadlineMs = 10000)
{
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    std::thread worker([&] {
        fn();
        done.set_value();
    });
    const bool bPrompt = finished.wait_for(std::chrono::milliseconds(nDeadlineMs)) == std::future_status::ready;
    while (finished.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        const int hWriter = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (hWriter >= 0) close(hWriter);
    }
    worker.join();
    return bPrompt;
}

}  // namespace drvtest
