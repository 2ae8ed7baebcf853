// Owns one HAL condition (an auto-reset event) for the lifetime of a camera.
#pragma once

#include <cstdio>

#include "childdriver/hal/hal.h"

namespace CV {

class HalConditionHolder {
public:
    HalConditionHolder() {
        if (HAL_ConditionCreate(&m_condition) != HAL_OK || m_condition == nullptr) {
            std::printf("CorvantaFWCamera() - call to HAL_ConditionCreate failed\n");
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
