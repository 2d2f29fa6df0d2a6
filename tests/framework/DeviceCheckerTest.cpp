/*
 * Drives the device checker through three outcomes of the advertising-id request: refused at once,
 * answered later, and answered after the checker is gone. The request is made while the checker is
 * constructed, so each test installs its device first. The resulting id is then followed into the
 * checker's own record, the account and the analytics device info.
 */
#include "framework/TorvanDeviceChecker.h"

#include <gtest/gtest.h>

#include "framework/Account.h"
#include "framework/Prefs.h"
#include "platform/Device.h"
#include "support/ResetAll.h"

namespace {

// A platform that answers the advertising-id request later, when the test says so.
class LaterDevice final : public Platform::PortableDevice {
public:
    // Returning true accepts the request without answering it; the reply happens when the test
    // calls pending.
    bool RequestAdvertisingId(AdvertisingIdCallback callback) override {
        pending = std::move(callback);
        return true;
    }
    AdvertisingIdCallback pending;
};

class DeviceCheckerTest : public ::testing::Test {
protected:
    void SetUp() override { TestSupport::ResetAll(); }
    void TearDown() override {
        // The device is shared by the whole process, so a test's own device is replaced before the
        // next test runs.
        Platform::SetDevice(std::make_shared<Platform::PortableDevice>());
        TestSupport::ResetAll();
        Torvan::LocalStore::Reset();
    }
};

TEST_F(DeviceCheckerTest, RefusedAtOnceGivesAnEmptyIdToAnalytics) {
    Platform::SetDevice(std::make_shared<Platform::PortableDevice>());
    // Planted so that the empty id expected below can only come from the checker overwriting it.
    Torvan::TorvanEvents::Set(Torvan::DeviceInfo{"stale", "m", "o"});
    Torvan::TorvanDeviceChecker checker;
    EXPECT_EQ(checker.DeviceInfo().Idfa, "");
    EXPECT_EQ(checker.DeviceInfo().OS, Platform::GetDevice().OS());
    ASSERT_TRUE(Torvan::TorvanEvents::GetDeviceInfo().has_value());
    EXPECT_EQ(Torvan::TorvanEvents::GetDeviceInfo()->Idfa, "");
    EXPECT_EQ(Torvan::Account::IDFA(), "");
}

TEST_F(DeviceCheckerTest, IdArrivingLaterReachesAccountAndAnalytics) {
    auto device = std::make_shared<LaterDevice>();
    Platform::SetDevice(device);
    Torvan::TorvanEvents::Set(Torvan::DeviceInfo{"before", "m", "o"});
    Torvan::TorvanDeviceChecker checker;
    ASSERT_TRUE(device->pending);
    EXPECT_EQ(Torvan::TorvanEvents::GetDeviceInfo()->Idfa, "before");  // nothing handed over yet

    // The id is taken even though an error text comes with it.
    device->pending("ad-id-1", false, "ignored error");
    EXPECT_EQ(checker.DeviceInfo().Idfa, "ad-id-1");
    EXPECT_EQ(Torvan::Account::IDFA(), "ad-id-1");
    EXPECT_EQ(Torvan::TorvanEvents::GetDeviceInfo()->Idfa, "ad-id-1");
}

TEST_F(DeviceCheckerTest, ReplyAfterTheCheckerIsGoneIsHarmless) {
    auto device = std::make_shared<LaterDevice>();
    Platform::SetDevice(device);
    { Torvan::TorvanDeviceChecker checker; }
    // The callback outlives the checker that passed it in, yet the id still reaches the account.
    device->pending("late", true, "");
    EXPECT_EQ(Torvan::Account::IDFA(), "late");
}

}  // namespace
