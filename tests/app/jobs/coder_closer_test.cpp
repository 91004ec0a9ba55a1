// A stopped job's decoders and encoders close off the job's thread.

#include "app/jobs/coder_closer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "engine/codec/decoder.h"
#include "engine/codec/encoder.h"
#include "support/poll_until.h"

namespace {

using namespace std::chrono_literals;

// An encoder whose close waits until the test lets it finish, and says on
// which thread it closed. The wait is bounded: a close on the caller's
// thread would otherwise hang the test before it could fail. The gate is
// shared, as a close may outlive a test that failed.
class HeldClose final : public MCEnCoderBase {
public:
    struct Gate {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
        std::thread::id closedOn;
    };

    explicit HeldClose(std::shared_ptr<Gate> gate) : gate_(std::move(gate)) {}
    ~HeldClose() override {
        std::unique_lock lock(gate_->mutex);
        gate_->opened.wait_for(lock, fhtest::Scaled(10s), [this] { return gate_->open; });
        gate_->closedOn = std::this_thread::get_id();
    }

private:
    std::shared_ptr<Gate> gate_;
};

TEST(CoderCloserTest, ClosesOffTheCallersThreadAndSaysWhenDone) {
    const auto gate = std::make_shared<HeldClose::Gate>();
    std::vector<std::unique_ptr<MCEnCoderBase>> encoders;
    encoders.push_back(std::make_unique<HeldClose>(gate));
    CloseOffThread(std::make_unique<MCOpenCoders>(std::vector<std::unique_ptr<MCDeCoderBase>>(),
                                                  std::move(encoders)));
    CloseOffThread(nullptr);

    // Back while the close is still held.
    EXPECT_FALSE(WaitCodersClosed(0ms));
    {
        std::lock_guard lock(gate->mutex);
        gate->open = true;
    }
    gate->opened.notify_all();
    ASSERT_TRUE(WaitCodersClosed(fhtest::Scaled(10s)));
    std::lock_guard lock(gate->mutex);
    EXPECT_NE(gate->closedOn, std::thread::id());
    EXPECT_NE(gate->closedOn, std::this_thread::get_id());
}

}  // namespace
