// The resources of the capture library's popup windows, looked up by id and
// type ("DIALOG" for dialog templates, else raw data).
#pragma once

#include "platform/ui/types.h"

namespace orva::capture {

inline constexpr const char* kResourceDialog = "DIALOG";

// The resource, or null when there is none. A dialog resource is a
// ui::DialogTemplate; others are std::vector<std::uint8_t>. While the
// resource library counts as missing (the test switch below), every call shows
// "Error loading DLL \"Ramisk.dll\"!  This file is required." and returns null.
const void* LoadGuiResource(ui::UINT id, const char* type);

// Makes LoadGuiResource act as if its resource library could not be loaded.
void SetGuiResourceMissing(bool missing);

}  // namespace orva::capture
