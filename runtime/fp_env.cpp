/*
 * Sets and reads the SSE control register on x86; elsewhere the setter does nothing and the getter
 * returns the constant.
 */
#include "runtime/fp_env.h"

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__)
#include <xmmintrin.h>
#define TARNVIK_HAVE_MXCSR 1
#endif

namespace ps2 {

void set_default_fp_env() {
#ifdef TARNVIK_HAVE_MXCSR
  _mm_setcsr(kDefaultFpControl);
#endif
}

unsigned fp_control_word() {
#ifdef TARNVIK_HAVE_MXCSR
  return _mm_getcsr();
#else
  return kDefaultFpControl;
#endif
}

}  // namespace ps2
