// The white-balance job is not part of this build yet: the dialog reports the
// run as refused.
#include "capture/frames/white_balance_run.h"

namespace orva::capture {

std::unique_ptr<CAlgBase> MakeWhiteBalanceRun(CWhiteBalanceEvents&) { return nullptr; }

}  // namespace orva::capture
