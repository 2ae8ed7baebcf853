#!/bin/sh
# Writes the seed corpus of em1394_ioctl: one request per code of interest.
# Byte 0 code index, byte 1 output size, byte 2 open first, then the input.
dir=$(dirname "$0")/corpus/em1394_ioctl
mkdir -p "$dir"
seed() { printf "$2" > "$dir/$1"; }
seed get_ver '\016\006\000'
seed get_ver_short '\016\004\000'
seed open_bad_events '\001\002\000\000\000\000\000\001\000\000\000\002\000\000\000\003\000\000\000\004\000\000\000\005\000\000\000'
seed status_open '\004\014\001'
seed status_short '\004\003\001'
seed set_retries '\013\000\001\007\000'
seed set_timeout_short '\015\000\001\007'
seed irqcount '\027\010\001'
seed info_dump '\007\377\001'
seed debug_levels '\046\000\000\003\000\000\200'
seed get_quadlet '\047\004\000\377\377\000\000\020\360\001\000'
seed console_pos '\041\004\000'
seed readout_timeout '\040\000\001\001'
seed unknown '\051\010\001'
seed large_buf '\036\100\001\100\000\000\000'
seed large_buf_too_big '\036\020\001\100\000\000\000'
seed active_indirect '\006\100\001\100\000\000\000'
seed send_parms '\035\000\001\020\000\000\000\100\000\000\000\000\000\000\000\000\000\000\000'
seed send_parms_no_frame '\035\000\001\000\000\000\000\100\000\000\000\000\000\000\000\000\000\000\000'
seed fix_table_unarmed '\020\000\001\020\000\000\000\100\000\000\000\001\000\000\000\000\000\000\000'
seed raw_comm '\050\100\001\043\000\002\014\000\000'
seed console_buffer '\043\100\000'
