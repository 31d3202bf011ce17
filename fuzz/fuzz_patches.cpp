// The text a user hands the runtime: a patches file, --press and --axis
// scripts, and whole command lines (every option's number). Byte 0 picks
// which; the rest is the text (a command line is split at NUL bytes).
#include <initializer_list>
#include <string>
#include <vector>

#include "fuzz/fuzz.h"
#include "runtime/dispatch.h"
#include "runtime/options.h"
#include "runtime/patches.h"
#include "runtime/startup.h"

// run_main is never called here: the translated units stay out of the link.
void register_static_units() {}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 4) {
    case 0: {
      std::vector<PatchRecord> out;
      ps2::parse_patches(text, "fuzz.patches", out);
      break;
    }
    case 1: {
      PressRecord r;
      ps2::parse_press(text, r);
      break;
    }
    case 2: {
      AxisRecord r;
      ps2::parse_axis(text, r);
      break;
    }
    default: {
      // No option may reach a file: a --patches value is dropped.
      std::vector<std::string> args{"tarnvik"};
      std::size_t start = 0;
      while (start <= text.size()) {
        const std::size_t nul = text.find('\0', start);
        args.push_back(text.substr(start, nul == std::string::npos ? std::string::npos : nul - start));
        if (nul == std::string::npos) break;
        start = nul + 1;
      }
      std::vector<const char*> argv;
      for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--patches") ++i;
        else argv.push_back(args[i].c_str());
      }
      RuntimeOptions opts;
      ps2::StartupSettings settings;
      ps2::parse_command_line(static_cast<int>(argv.size()), argv.data(), opts, settings);
      break;
    }
  }
  return 0;
}

void fuzz::seeds(std::vector<Input>& out) {
  auto add = [&out](u8 kind, const std::string& text) {
    Input in{kind};
    in.insert(in.end(), text.begin(), text.end());
    out.push_back(std::move(in));
  };
  // The patch, press and axis forms of the runtime tests.
  add(0, "0 1F00 4 2A\n");
  add(0, "2 0x1F00 8 0xDEADBEEFCAFEF00D");
  add(0, "0\t10\n1\n5   1 20 2\r\n6");
  add(0, "0 10 1 5\n1 20 2 zz\n2 30 4 7\n");
  add(1, "100:cross");
  add(1, "5:start+lup:2");
  add(1, "1:l2+r2+l1+r1+triangle+circle+cross+square");
  add(2, "0:lx:0x20");
  add(2, "1:rx:255:10");
  add(2, "1:ry:010");
  auto line = [&add](std::initializer_list<const char*> words) {
    std::string text;
    for (const char* w : words) text += std::string(w) + '\0';
    text.pop_back();
    add(3, text);
  };
  line({"game.elf", "--frames", "100", "--run", "50", "--save-state", "300:a.state", "--frame-every", "5"});
  line({"game.elf", "--press", "5:cross:2", "--axis", "7:lx:3", "--pal"});
}
