// A sound system that hangs, for the playback tests of both programs.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

// A FIFO for the disk driver to write into that is open for reading and never
// read, as a sound system that hangs: its buffer is one page, and once that
// is full the driver's write does not return. The FIFO is drained, which lets
// the driver go on, by DrainUntilClosed, when the object goes, and after
// `rescueAfter` should the code under test hang meanwhile: the test then
// fails (Rescued) instead of hanging.
class StalledFifo {
public:
    StalledFifo(const std::string& path, std::chrono::seconds rescueAfter) {
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
        // Open before the driver opens its end, which would otherwise wait.
        reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        EXPECT_GE(reader, 0);
        ::fcntl(reader, F_SETPIPE_SZ, 4096);
        rescuer = std::thread([this, rescueAfter] {
            std::unique_lock guard(lock);
            if (!wake.wait_for(guard, rescueAfter, [this] { return draining; }))
                draining = rescued = true;
            guard.unlock();
            Drain();
        });
    }
    ~StalledFifo() {
        DrainUntilClosed();
        rescuer.join();
        ::close(reader);
    }
    StalledFifo(const StalledFifo&) = delete;
    StalledFifo& operator=(const StalledFifo&) = delete;

    // Whether the FIFO has been drained because nothing let it go within
    // `rescueAfter`: code that ends while this is false did not wait for
    // the driver.
    bool Rescued() {
        std::lock_guard guard(lock);
        return rescued;
    }

    // Drains the FIFO until the driver has closed its end; false when it
    // has not within half a minute.
    bool DrainUntilClosed() {
        {
            std::lock_guard guard(lock);
            draining = true;
        }
        wake.notify_all();
        std::unique_lock guard(lock);
        wake.wait_for(guard, std::chrono::seconds(31), [this] { return finished; });
        return closed;
    }

private:
    void Drain() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        char bytes[4096];
        bool ended = false;
        while (!ended && std::chrono::steady_clock::now() < until) {
            pollfd ready{reader, POLLIN, 0};
            ::poll(&ready, 1, 100);
            ended = ::read(reader, bytes, sizeof bytes) == 0;  // no writer left
        }
        std::lock_guard guard(lock);
        finished = true;
        closed = ended;
        wake.notify_all();
    }

    int reader = -1;
    std::mutex lock;
    std::condition_variable wake;
    bool draining = false;
    bool rescued = false;   // draining began after rescueAfter
    bool finished = false;  // draining has ended
    bool closed = false;    // because the driver closed its end
    std::thread rescuer;
};
