// The unit that makes a build tree's precompiled header (cmake/PrecompiledHeaders.cmake); it has
// no code of its own.
