// The one source of a precompiled-header holder (tests/CMakeLists.txt): test programs reuse the
// headers precompiled for it.
