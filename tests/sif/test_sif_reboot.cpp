// The IOP reboot request and its probe of the module image on the disc.
#include <string>
#include <vector>

#include "disc/image.h"
#include "tests/disc/iso_tools.h"
#include "tests/sif/sif_fixture.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace siftest;
using ps2::sif::state;
namespace sif = ps2::sif;

// Builds a module table of 16-byte entries, each beginning with a name padded with zeros. Names
// must not exceed 16 characters, because they are copied without a length check.
std::vector<u8> entries(const std::vector<std::string>& names) {
  std::vector<u8> b;
  for (const auto& n : names) {
    std::vector<u8> e(16, 0);
    std::copy(n.begin(), n.end(), e.begin());
    b.insert(b.end(), e.begin(), e.end());
  }
  b.resize(b.size() + 16, 0);  // the entry that ends the walk
  return b;
}

void append(std::vector<u8>& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

// One disc image is made for the whole suite and opened again by each test, which then sends the
// reboot request as an ordinary transfer from the EE.
class Reboot : public SifFixture {
 protected:
  // The image holds IOP/ONE.IMG .. as the cases give them.
  static void SetUpTestSuite() {
    // Without the tools made_ stays false. SetUp skips before it looks at that flag, so the tests
    // are reported as skipped and not as failed.
    if (!isotools::available()) return;
    const std::string src = isotools::fresh_dir("reboot");
    std::vector<u8> sync = entries({"SIO2MAN", "FILEIO"});
    // The version digits follow the tag and the padded module name, here 1500. The dots around
    // them are filler that the search has to pass over.
    append(sync, "....PsIIfileio  1500....");
    std::vector<u8> async = entries({"FILEIO", "CDVDMAN"});
    append(async, "PsIIfileio  2100 PsIIloadfile2200");
    std::vector<u8> plain = entries({"LOADFILE"});
    append(plain, "PsIIloadfile1234");
    // FILEIO is listed but no version text follows, which the table below expects to select the
    // asynchronous protocol.
    std::vector<u8> noversion = entries({"FILEIO"});
    isotools::write_file(src, "IOP/SYNC.IMG", sync);
    isotools::write_file(src, "IOP/ASYNC.IMG", async);
    isotools::write_file(src, "IOP/PLAIN.IMG", plain);
    isotools::write_file(src, "IOP/NOVER.IMG", noversion);
    isotools::write_file(src, "IOP/EMPTY.IMG", std::vector<u8>{});
    iso_ = isotools::fresh_dir("reboot-out") + "/reboot.iso";
    // make_iso returns an empty string on success.
    made_ = isotools::make_iso(src, iso_) == "";
  }
  void SetUp() override {
    if (!isotools::available()) GTEST_SKIP() << "genisoimage or isoinfo missing";
    ASSERT_TRUE(made_);
    SifFixture::SetUp();
    testsupport::StderrCapture quiet;
    ASSERT_TRUE(ps2::disc::open(iso_));
  }
  static std::vector<std::string> reboot(const std::string& text, u32 length = ~0u) {
    // Clears 128 bytes so that no text from an earlier request remains. The longest text used, 100
    // characters after the 24-byte header, ends at 124 and still fits.
    ee_put(0x140000, std::vector<u32>(32, 0));
    // The length word normally matches the text; a caller may give a different one to test the
    // cut.
    ee_put(0x140010, {length == ~0u ? static_cast<u32>(text.size()) : length});
    std::memcpy(ps2::ee_ram + 0x140018, text.data(), text.size());
    testsupport::StderrCapture err;
    dma({{0x140000, 0, 24 + static_cast<u32>(text.size())}});
    return err.lines();
  }
  static inline std::string iso_;
  static inline bool made_ = false;
};

// An image without FILEIO, or one that is empty or is a directory, leaves the protocol flag as it
// was. When the image cannot be found, IOPRP in the request is enough to set the flag, whereas
// IOPR is not.
TEST_F(Reboot, ProtocolAndVersionTable) {
  struct Case {
    std::string text;
    bool async_before, async_after;
    std::vector<std::string> lines;
    std::string loadfile;
  } cases[] = {
      {"rom0:UDNL cdrom0:\\IOP\\SYNC.IMG;1", true, false,
       {"[sif] IOP reboot requested with \"rom0:UDNL cdrom0:\\IOP\\SYNC.IMG;1\"",
        "[sif] FILEIO from cdrom0:\\IOP\\SYNC.IMG;1 reports 1500, synchronous protocol"},
       "3000"},
      {"IOPRP cdrom0:\\IOP\\ASYNC.IMG;1", false, true,
       {"[sif] IOP reboot requested with \"IOPRP cdrom0:\\IOP\\ASYNC.IMG;1\"",
        "[sif] FILEIO from cdrom0:\\IOP\\ASYNC.IMG;1 reports 2100, asynchronous protocol",
        "[sif] LOADFILE from cdrom0:\\IOP\\ASYNC.IMG;1 reports 2200"},
       "2200"},
      {"x cdrom0:\\IOP\\PLAIN.IMG;1", false, false,
       {"[sif] IOP reboot requested with \"x cdrom0:\\IOP\\PLAIN.IMG;1\"",
        "[sif] LOADFILE from cdrom0:\\IOP\\PLAIN.IMG;1 reports 1234"},
       "1234"},
      {"x cdrom0:\\IOP\\NOVER.IMG;1", false, true,
       {"[sif] IOP reboot requested with \"x cdrom0:\\IOP\\NOVER.IMG;1\""}, "3000"},
      {"IOPRP", false, true, {"[sif] IOP reboot requested with \"IOPRP\""}, "3000"},
      {"IOPR", false, false, {"[sif] IOP reboot requested with \"IOPR\""}, "3000"},
      {"IOPRP260.IMG cdrom0:\\IOP\\MISSING.IMG;1", false, true,
       {"[sif] IOP reboot requested with \"IOPRP260.IMG cdrom0:\\IOP\\MISSING.IMG;1\""}, "3000"},
      {"x cdrom0:\\IOP\\EMPTY.IMG;1", false, false,
       {"[sif] IOP reboot requested with \"x cdrom0:\\IOP\\EMPTY.IMG;1\""}, "3000"},
      {"x cdrom0:\\IOP;1", false, false, {"[sif] IOP reboot requested with \"x cdrom0:\\IOP;1\""}, "3000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    state.fileio_async = c.async_before;
    // Every case starts from 3000, so that value in the last column means no LOADFILE version was
    // found and the stored one was kept.
    state.loadfile_version = {'3', '0', '0', '0'};
    EXPECT_EQ(reboot(c.text), c.lines);
    EXPECT_EQ(state.fileio_async, c.async_after);
    EXPECT_EQ(std::string(state.loadfile_version.data(), 4), c.loadfile);
  }
}

TEST_F(Reboot, TextIsCutAtItsLengthAndAtEightyAndAtNul) {
  EXPECT_EQ(reboot("rom0:UDNL", 4), (std::vector<std::string>{"[sif] IOP reboot requested with \"rom0\""}));
  // The explicit length of 5 keeps the zero and the letters after it in the string; built from the
  // literal alone, it would end at ab.
  EXPECT_EQ(reboot(std::string("ab\0cd", 5)), (std::vector<std::string>{"[sif] IOP reboot requested with \"ab\""}));
  // The length word allows all 100 characters, so the cut at 80 comes from the reader's own limit.
  const std::string longer(100, 'z');
  EXPECT_EQ(reboot(longer, 100),
            (std::vector<std::string>{"[sif] IOP reboot requested with \"" + std::string(80, 'z') + "\""}));
}

}  // namespace
