#pragma once
// The GS compute program: one WGSL text holding every entry the renderer
// dispatches. The device compiles it once at start with the override SCALE.

namespace ps2::gpu {

// The whole WGSL program (nine entries).
extern const char* const gs_compute_shader;
// The `decode_batch` entry, compiled appended to the program only on request.
extern const char* const gs_decode_batch_appendix;

// Entry points and their workgroup sizes, in pipeline-index order.
inline constexpr const char* kShaderEntryUpload = "upload";        // 64
inline constexpr const char* kShaderEntryCopyRead = "copy_read";   // 64
inline constexpr const char* kShaderEntryCopyWrite = "copy_write"; // 64
inline constexpr const char* kShaderEntryLoadClut = "load_clut";   // 256
inline constexpr const char* kShaderEntryDisplay = "display";      // 8 x 8
inline constexpr const char* kShaderEntryRaster = "raster";        // 16 x 16
inline constexpr const char* kShaderEntryResolve = "resolve";      // 64
inline constexpr const char* kShaderEntrySnapshot = "snapshot";    // 64
inline constexpr const char* kShaderEntryDecode = "decode";        // 64

}  // namespace ps2::gpu
