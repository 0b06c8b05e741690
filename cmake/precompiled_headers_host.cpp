// Compiles the shared precompiled headers of cmake/precompiled_headers.cmake; it holds no code.
