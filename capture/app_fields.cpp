/*
 * Turns a profile key into a field that reads and writes the live value in place. The field holds
 * a pointer into the caller's working block or options, so both must outlive it, and a Set changes
 * them directly.
 */
#include "capture/app_fields.h"

namespace orva::capture {

AppField AppFieldOf(SettingsBlock& working, SessionOptions& options, profile::AppValue value) {
    using V = profile::AppValue;
    // The capture values live in the working block, the display and file options in
    // SessionOptions. The member's type picks the AppField constructor: a bool becomes a flag, a
    // 32-bit word stays a word.
    switch (value) {
        case V::ExpTrack:
            return AppField(&working.exptrack);
        case V::ExpAdj:
            return AppField(&working.expadj);
        case V::DepthCapt:
            return AppField(&working.depthcapt);
        case V::DepthPrev:
            return AppField(&working.depthprev);
        case V::Format:
            return AppField(&working.format);
        case V::Interp:
            return AppField(&options.interp);
        case V::ScaleRed:
            return AppField(&options.scaleRed);
        case V::ScaleGreen:
            return AppField(&options.scaleGreen);
        case V::ScaleBlue:
            return AppField(&options.scaleBlue);
        case V::AllowForceMono:
            return AppField(&options.allowForceMono);
        case V::TiffSaveOption:
            return AppField(&options.tiffSaveOption);
        case V::TiffBigEndian:
            return AppField(&options.tiffBigEndian);
        case V::SavedFileType:
            return AppField(&options.savedFileType);
        case V::Rotate180:
            return AppField(&options.rotate180);
        case V::Mirror:
            return AppField(&options.mirror);
    }
    return AppField(&working.format);  // not reached: every value is named above
}

}  // namespace orva::capture
