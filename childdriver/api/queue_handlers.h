// The two handlers a streaming camera calls: the image-received handler on
// its streaming thread, once per finished image, and the exposure-done
// handler on its exposure-done thread, once per frame start. Both take the
// camera object as user data and serve the camera's queue; neither calls an
// application callback while it holds the queue lock.
#pragma once

#include "childdriver/camera/cv_image_received.h"

namespace CV {

void* ImageReceived(CvImageReceivedCallbackStruct* record);
void* ExposeDone(void* camera);

}  // namespace CV
