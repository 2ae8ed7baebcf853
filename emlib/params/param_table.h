// The native parameter table: one row per parameter id with its type,
// access, count, limits, availability, the source of its current value and
// its attribute reader.
#pragma once

#include "emlib/params/params_internal.h"

namespace orva::emlib::params {

// A value-producing step: fails with the source's own error code.
using ValueFn = rs_bool (*)(i16 hcam, double& value);
// Whether the camera has the parameter: fails when that cannot be told.
using AvailFn = rs_bool (*)(i16 hcam, u16& available);

// One of count, limits, default, increment or current value.
struct Bound {
    enum class Kind : u8 { Fixed, Current, Fn };
    Kind kind = Kind::Fixed;
    double fixed = 0.0;
    ValueFn fn = nullptr;
};

// What a reader does first.
enum class First : u8 { Nothing, CameraCheck, Reads };
// How the camera's having the parameter is told.
enum class Gate : u8 {
    Plain,       // the reader answers every attribute
    Capability,  // the reader refuses other attributes without it (2019)
    Dispatcher,  // the dispatcher refuses other attributes without it (2016)
};

struct ParamRow {
    u32 id;
    const char* name;
    u16 type;  // as PA_TYPE answers it
    u16 access;
    Bound count;
    Bound min, max, def, increment;
    AvailFn available;  // null: always available
    Gate gate;
    Bound current;
    bool failedToGet;  // a failing current value sets 2017
    First first;
    ParamReader reader;
};

// The row of an id, null when the table has none.
const ParamRow* FindParam(u32 id);
// The table-driven reader: every attribute of a row as the table gives it.
rs_bool ReadAttribute(const ParamRow& row, i16 hcam, i16 attribute, void* value);

}  // namespace orva::emlib::params
