// What continuous acquisition needs of the sequence module: forgetting the
// camera's last sequence setup, so the next sequence setup builds a script.
#pragma once

#include "emlib/cvemcam.h"

namespace orva::emlib::exp {

void ForgetSeqSetup(i16 hcam);

}  // namespace orva::emlib::exp
