// The namespace of the processor level being compiled.
//
// The build compiles every level's files with that level's instruction-set
// options and with ORVA_LEVEL_NS naming the level (generic, sse, sse2, sse3,
// ssse3, avx2; see CMakeLists.txt). The headers shared by the level files put
// all their code, inline helpers and templates included, in
// prim::ORVA_LEVEL_NS (resize code in prim::resize::ORVA_LEVEL_NS), the row
// kernels and operation templates also in an unnamed namespace within it:
// each level gets its own copy under its own name, so the linker never keeps
// one level's copy of a weak function for another level. Code the levels share
// (the resize core, the plan, the processor queries) is called out of line.
#pragma once

#if !defined(ORVA_LEVEL_NS)
#error "level code: build this file as one of a level's files (ORVA_LEVEL_NS)"
#endif
