#include "disc/disc_least.h"

#include <cstdio>

namespace {

// The image stays open for the whole run.
std::FILE* g_image = nullptr;

}  // namespace

namespace ps2::disc {

bool open(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  if (g_image != nullptr) std::fclose(g_image);
  g_image = f;
  return true;
}

bool is_open() { return g_image != nullptr; }

}  // namespace ps2::disc
