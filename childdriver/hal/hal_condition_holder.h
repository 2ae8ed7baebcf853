// Owns one HAL condition (an auto-reset event) for the lifetime of a camera.
#pragma once

#include "childdriver/hal/hal.h"
#include "platform/debug_output/debug_output.h"

namespace CV {

class HalConditionHolder {
public:
    HalConditionHolder() {
        if (HAL_ConditionCreate(&m_condition) != HAL_OK || m_condition == nullptr) {
            orva::dbgout::Write("CorvantaFWCamera() - call to HAL_ConditionCreate failed");
        }
    }
    ~HalConditionHolder() {
        if (m_condition != nullptr) HAL_ConditionDestroy(&m_condition);
    }
    HalConditionHolder(const HalConditionHolder&) = delete;
    HalConditionHolder& operator=(const HalConditionHolder&) = delete;

    HALCondition* Get() const { return m_condition; }

private:
    HALCondition* m_condition = nullptr;
};

}  // namespace CV
