/* Exports of the management layer that the API's chief header does not
 * declare. */
#ifndef ORVA_MGMT_API_H
#define ORVA_MGMT_API_H

#include "childdriver/orva_api.h"

/* Reserved for the maker's factory tools; forwarded to the camera's child. */
ORVA_EXPORT Orva_Err _Orva_factory_reserved0(Orva_Handle handle, uint32_t a, uint32_t b, uint32_t c,
                                             uint32_t d);

#endif /* ORVA_MGMT_API_H */
