// Holds Wine's desktop open for a whole test run. Wine starts its desktop
// process on a program's first use of the desktop, and that process keeps
// the standard output and error of the program that started it: one started
// by a test keeps the test's output pipe open, and CTest waits on it until
// the timeout. Started first, with its output elsewhere, this one does
// that for every test. With an argument it returns once the desktop is up.
#include <windows.h>

int main(int argc, char**) {
  GetDesktopWindow();
  if (argc < 2) Sleep(INFINITE);
  return 0;
}
