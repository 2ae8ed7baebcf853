// The sources the native parameter table reads its values from: adapters of
// the special-purpose getters and the capability tests.
#pragma once

#include "emlib/params/param_table.h"

namespace orva::emlib::params {

// The output type of a getter rs_bool (i16, T*).
template <typename F>
struct GetterOut;
template <typename T>
struct GetterOut<rs_bool (*)(i16, T*)> {
    using type = T;
};

// A getter as a value source.
template <auto Getter>
rs_bool Via(i16 hcam, double& value) {
    typename GetterOut<decltype(Getter)>::type out{};
    if (Getter(hcam, &out) == 0) return 0;
    value = static_cast<double>(out);
    return 1;
}

// A capability flag of the camera's refreshed information records.
template <u16 CameraReads::*Flag>
rs_bool ReadsCapability(i16 hcam, u16& available) {
    if (pv_cam_get_reads(hcam) == 0) return 0;
    available = ReadsOf(hcam).*Flag != 0 ? 1 : 0;
    return 1;
}

// A value of the camera's refreshed information records.
template <typename T, T CameraReads::*Field>
rs_bool ReadsValue(i16 hcam, double& value) {
    if (pv_cam_get_reads(hcam) == 0) return 0;
    value = static_cast<double>(ReadsOf(hcam).*Field);
    return 1;
}

// One less than a value (the highest index of a count).
template <ValueFn Count>
rs_bool LastIndex(i16 hcam, double& value) {
    if (Count(hcam, value) == 0) return 0;
    value -= 1;
    return 1;
}

}  // namespace orva::emlib::params
