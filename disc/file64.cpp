/*
 * Wraps the C library's 64-bit stream positioning, the Windows or the POSIX calls, behind one
 * success flag and one signed position.
 */
#include "disc/file64.h"

#if !defined(_WIN32)
#include <sys/types.h>
#endif

namespace ps2::disc {

bool seek64(std::FILE* f, u64 offset, int whence) {
#if defined(_WIN32)
  return _fseeki64(f, static_cast<__int64>(offset), whence) == 0;
#else
  return fseeko(f, static_cast<off_t>(offset), whence) == 0;
#endif
}

i64 tell64(std::FILE* f) {
#if defined(_WIN32)
  return static_cast<i64>(_ftelli64(f));
#else
  return static_cast<i64>(ftello(f));
#endif
}

}  // namespace ps2::disc
