// Compiles the light tests' precompiled header.
