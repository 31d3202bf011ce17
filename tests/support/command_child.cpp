// Started by the process helpers' tests: `command_child CODE ARG...` prints
// each ARG in brackets on stdout, the value of each $NAME argument's variable
// on stderr, and exits with CODE.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 2) return 99;
  for (int i = 2; i < argc; ++i) {
    std::printf("[%s]\n", argv[i]);
    if (argv[i][0] == '$') {
      const char* v = std::getenv(argv[i] + 1);
      std::fprintf(stderr, "%s%s%s\n", argv[i] + 1, v ? "=" : " unset", v ? v : "");
    }
  }
  return std::atoi(argv[1]);
}
