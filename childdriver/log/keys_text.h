// The texts the debug log prints for keys, result codes, image formats,
// readout speeds and camera types.
#pragma once

#include <cstddef>
#include <cstdint>

#include "childdriver/orva_api.h"

namespace CV {

// The five name tables. Each writes the name of the number, or its fixed
// text for numbers it does not name, into text (size bytes, cut to fit and
// always terminated when size is not 0).
void InternalParam32KeyAsString(Orva_Param key, char* text, std::size_t size);
void InternalParamS32KeyAsString(Orva_ParamS32 key, char* text, std::size_t size);
void InternalParam64KeyAsString(Orva_Param64 key, char* text, std::size_t size);
void InternalGetInfoKeyAsString(Orva_Info key, char* text, std::size_t size);
void InternalImageFormatAsString(Orva_ImageFormat format, char* text, std::size_t size);

// The same texts as constants (never null).
const char* Param32KeyText(Orva_Param key);
const char* ParamS32KeyText(Orva_ParamS32 key);
const char* Param64KeyText(Orva_Param64 key);
const char* InfoKeyText(Orva_Info key);
const char* ImageFormatText(Orva_ImageFormat format);

// The failure text of a result code, chosen by its low 16 bits;
// "error string not defined yet" for a code without one.
const char* ErrorCodeLogText(Orva_Err code);

// Frequency of a readout-speed code in MHz; 0.0 for a code above 8.
double ReadoutSpeedMHz(Orva_ReadoutSpeed code);

// The log's own camera-type names ("Unknown" for a type it does not name).
const char* LogCameraTypeName(std::uint32_t cameraType);

}  // namespace CV
