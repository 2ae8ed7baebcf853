/*
 * Empties number vectors through clear(), which sets the size to zero without freeing storage.
 */
#include "childdriver/image/cv_object.h"

namespace CV {

void CvObject::EraseVector(std::vector<std::uint16_t>& values) { values.clear(); }
void CvObject::EraseVector(std::vector<std::uint32_t>& values) { values.clear(); }
void CvObject::EraseVector(std::vector<float>& values) { values.clear(); }

}  // namespace CV
