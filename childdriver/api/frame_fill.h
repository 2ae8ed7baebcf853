// What a delivered image becomes for the application: the post-processing
// run on it when asked, and the frame record filled from it. Shared by the
// image-received handler and Orva_GrabFrame.
#pragma once

#include <cstdint>

#include "childdriver/api/refcon.h"
#include "childdriver/image/cv_ex_image.h"
#include "childdriver/orva_api.h"

namespace CV {

class CorvantaFWCamera;

// True when delivered images are post-processed: the switch is on, the
// image format word (12) of the settings copy is not a raw format (0, 1) and
// the record has a post-processing pipeline. imageFormatWord is word 12 as
// the caller read from the settings copy.
bool PostProcessesDelivery(const Orva_RefCon& refCon, std::uint32_t imageFormatWord);

// Runs the post-processing pipeline on image in place when
// PostProcessesDelivery holds; the image then describes what its buffer
// holds. 0 when the image is to be delivered (processed, or left as it came
// because nothing was to be done, a null image included); otherwise the
// result of the failed processing (18, 2 or 16): the frame is not to be
// delivered as good. The caller holds the record's send lock.
Orva_Err PostProcessDeliveredImage(Orva_RefCon& refCon, std::uint32_t imageFormatWord, CvExImage* image);

// PostProcessDeliveredImage with the settings in force: under the record's
// send lock, so that no settings send reconfigures the filters meanwhile
// (with post-processing off, at once, without waiting for a send).
// imageFormatWord holds word 12 of the settings copy as the caller read it;
// when post-processing is on, the word of the settings it ran with replaces
// it. The caller holds neither the send lock nor the queue lock.
Orva_Err PostProcessWithSettingsInForce(Orva_RefCon& refCon, CvExImage* image, std::uint32_t& imageFormatWord);

// Bytes of the frames the camera delivers with its current settings: the
// post-processing output format (word 32) at the current image size when
// PostProcessesDelivery holds, else the filter wheel's output format at that
// size while the colour wheel cycles, else the camera's image size.
std::uint32_t DeliveredFrameSize(const CorvantaFWCamera& camera, const Orva_RefCon& refCon,
                                 const Orva_Settings& settingsCopy);

// Fills frame from image. imageFormatWord is word 12 of the settings copy.
// The pixels are copied only when they fit frame.bufferSize; otherwise the
// frame gets error 18 (buffer too small), size 0 (its buffer holds no
// pixels, so nothing that trusts size reads past it) and its buffer is left
// untouched. Writes nothing but the record's fields and at most bufferSize
// bytes.
void FillFrame(Orva_Handle handle, std::uint32_t imageFormatWord, const CvExImage& image,
               Orva_Frame& frame);

}  // namespace CV
