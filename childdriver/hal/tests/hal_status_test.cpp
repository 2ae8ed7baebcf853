/*
 * Checks that HAL statuses map to camera error numbers and that the error text comes from the
 * calling thread's last error, not from the status passed in.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "childdriver/hal/hal.h"
#include "platform/sys/last_error.h"

TEST(HalStatusToCameraStatus, MapsTheTwoNamedFailuresAndEveryOtherTo9) {
    struct Case {
        HALStatus hal;
        std::int16_t camera;
    } cases[] = {{0, 0},  {24, 7}, {39, 25}, {6, 9},  {17, 9},          {23, 9},
                 {32, 9}, {33, 9}, {37, 9},  {38, 9}, {0xFFFFFFFFu, 9}, {7, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hal);
        EXPECT_EQ(HalStatusToCameraStatus(c.hal), c.camera);
    }
}

TEST(HalErrorMessage, GivesTheTextOfTheCallingThreadsLastError) {
    orva::sys::SetLastError(0);
    const std::string none = HAL_ErrorMessage(0, 0);
    EXPECT_EQ(none, orva::sys::ErrorText(0));

    // The failed wait leaves "invalid handle" as this thread's last error, which the next text
    // shows.
    HALSemaphore* missing = nullptr;
    EXPECT_EQ(HAL_SemaphoreWait(missing), HAL_ERR_SEMAPHORE);
    EXPECT_EQ(std::string(HAL_ErrorMessage(HAL_ERR_SEMAPHORE, 0)),
              orva::sys::ErrorText(orva::sys::kErrorInvalidHandle));

    // A new thread starts with its own last error of 0, although this thread still holds "invalid
    // handle".
    std::string otherThread;
    std::thread other([&] { otherThread = HAL_ErrorMessage(0, 0); });
    other.join();
    EXPECT_EQ(otherThread, orva::sys::ErrorText(0));

    // A code without a known text gives an empty string, not null.
    orva::sys::SetLastError(0xBADC0DE);
    EXPECT_STREQ(HAL_ErrorMessage(0, 0), "");
}
