// Streams that ffmpeg encodes, decoded through the guest's road (registers,
// channel-4 chains in, channel 3 out) and compared with ffmpeg's own decode.
#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <string>
#include <vector>

#include "tests/ipu/mpeg_stream.h"

namespace {

using namespace ipustream;

// Encodes small 96x64 clips with ffmpeg, most of them built around one coding option, and checks
// the IPU's decode of each. DecodesWithinBounds parses the stream on the host, decodes it block by
// block, lets the case's own check confirm that its option reached the stream, and compares the
// samples with ffmpeg's. Intra cases then go through IDEC as well, whose pixels must equal a
// reference colour conversion of the first decode's samples. The matrix formula here is repeated
// in the CustomMatrix check, so the two must change together; it yields 8, 15, 22 and so on, never
// above 57.
std::string custom_matrix_arg() {
  std::string s;
  for (int i = 0; i < 64; ++i) s += (i ? "," : "") + std::to_string(8 + (i * 7) % 50);
  return s;
}

// Largest absolute difference and mean squared difference, taken over all three planes together.
struct Diff {
  int max = 0;
  double mse = 0;
};

// Both pictures must have planes of equal size, since the second is indexed by the length of the
// first. In a 96x64 picture there are 6144 + 1536 + 1536 = 9216 samples, so one sample off by one
// adds about 0.0001 to mse.
Diff compare(const Picture& a, const Picture& b) {
  Diff d;
  double sum = 0;
  size_t n = 0;
  for (const auto& [pa, pb] : {std::pair{&a.y, &b.y}, {&a.cb, &b.cb}, {&a.cr, &b.cr}}) {
    for (size_t i = 0; i < pa->size(); ++i) {
      const int e = int((*pa)[i]) - int((*pb)[i]);
      d.max = std::max(d.max, std::abs(e));
      sum += double(e) * e;
    }
    n += pa->size();
  }
  d.mse = sum / double(n);
  return d;
}

using Check = void (*)(const StreamInfo&, const Decoded&);

struct StreamCase {
  const char* name;
  // A string and not a plain pointer, because CustomMatrix puts its argument together at run time.
  std::string args;  // codec, options and output format
  int frames;
  Content content;
  bool idec;   // also decode the intra pictures with IDEC
  bool rgb16;  // IDEC in RGB16 instead of RGB32
  // Runs after the block decode, so it can look at the decoder's macroblock counts as well as the
  // parsed headers.
  Check check;
};
void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

// Every picture's coding extension satisfies `pred`.
template <class Pred>
void each_picture(const StreamInfo& info, Pred pred) {
  // Without a picture the loop would check nothing and still pass.
  ASSERT_FALSE(info.pictures.empty());
  for (const PictureInfo& p : info.pictures) pred(p);
}

void intra_mpeg2(const StreamInfo& info) {
  EXPECT_TRUE(info.mpeg2);
  EXPECT_TRUE(info.extension.present);
  each_picture(info, [](const PictureInfo& p) {
    EXPECT_EQ(p.header.coding_type, 1u);
    EXPECT_TRUE(p.coding.present);
    EXPECT_EQ(p.coding.picture_structure, 3u);
  });
}

// The checks matter as much as the options: should the encoder ignore one, the case would still
// decode well while covering nothing new. The cases with P pictures have idec off, since IDEC
// handles intra macroblocks only.
const StreamCase kCases[] = {
    {"Mpeg2Plain", "-c:v mpeg2video -g 1 -q:v 4 -f mpeg2video", 2, Content::Texture, true, false,
     [](const StreamInfo& info, const Decoded&) {
       intra_mpeg2(info);
       EXPECT_FALSE(info.sequence.load_intra);
       each_picture(info, [](const PictureInfo& p) {
         EXPECT_EQ(p.coding.intra_vlc_format, 0u);
         EXPECT_EQ(p.coding.q_scale_type, 0u);
         EXPECT_EQ(p.coding.alternate_scan, 0u);
         EXPECT_EQ(p.coding.intra_dc_precision, 0u);
         // A 1 rules out field DCT for the whole picture; FieldDct below needs the opposite.
         EXPECT_EQ(p.coding.frame_pred_frame_dct, 1u);
       });
     }},
    {"Mpeg2Rgb16", "-c:v mpeg2video -g 1 -q:v 4 -f mpeg2video", 1, Content::Texture, true, true,
     [](const StreamInfo& info, const Decoded&) { intra_mpeg2(info); }},
    {"IntraVlc1", "-c:v mpeg2video -g 1 -q:v 4 -intra_vlc 1 -f mpeg2video", 2, Content::Texture, true, false,
     [](const StreamInfo& info, const Decoded&) {
       intra_mpeg2(info);
       each_picture(info, [](const PictureInfo& p) { EXPECT_EQ(p.coding.intra_vlc_format, 1u); });
     }},
    {"NonLinearQuant", "-c:v mpeg2video -g 1 -q:v 6 -qmax 28 -non_linear_quant 1 -f mpeg2video", 2,
     Content::Texture, true, false,
     [](const StreamInfo& info, const Decoded&) {
       intra_mpeg2(info);
       each_picture(info, [](const PictureInfo& p) { EXPECT_EQ(p.coding.q_scale_type, 1u); });
     }},
    {"AlternateScan", "-c:v mpeg2video -g 1 -q:v 4 -alternate_scan 1 -f mpeg2video", 2, Content::Texture, true,
     false,
     [](const StreamInfo& info, const Decoded&) {
       intra_mpeg2(info);
       each_picture(info, [](const PictureInfo& p) { EXPECT_EQ(p.coding.alternate_scan, 1u); });
     }},
    {"Dc8", "-c:v mpeg2video -g 1 -q:v 4 -dc 8 -f mpeg2video", 1, Content::Texture, true, false,
     [](const StreamInfo& info, const Decoded&) {
       intra_mpeg2(info);
       each_picture(info, [](const PictureInfo& p) { EXPECT_EQ(p.coding.intra_dc_precision, 0u); });
     }},
    {"Dc9", "-c:v mpeg2video -g 1 -q:v 4 -dc 9 -f mpeg2video", 1, Content::Texture, true, false,
     [](const StreamInfo& info, const Decoded&) {
       intra_mpeg2(info);
       // The field holds the precision minus 8, so 9 bits are coded as 1 and 11 bits as 3.
       each_picture(info, [](const PictureInfo& p) { EXPECT_EQ(p.coding.intra_dc_precision, 1u); });
     }},
    {"Dc10", "-c:v mpeg2video -g 1 -q:v 4 -dc 10 -f mpeg2video", 1, Content::Texture, true, false,
     [](const StreamInfo& info, const Decoded&) {
       intra_mpeg2(info);
       each_picture(info, [](const PictureInfo& p) { EXPECT_EQ(p.coding.intra_dc_precision, 2u); });
     }},
    {"Dc11", "-c:v mpeg2video -g 1 -q:v 4 -dc 11 -f mpeg2video", 1, Content::Texture, true, false,
     [](const StreamInfo& info, const Decoded&) {
       intra_mpeg2(info);
       each_picture(info, [](const PictureInfo& p) { EXPECT_EQ(p.coding.intra_dc_precision, 3u); });
     }},
    {"FieldDct", "-c:v mpeg2video -g 1 -q:v 4 -flags +ildct -f mpeg2video", 2, Content::Combed, true, false,
     [](const StreamInfo& info, const Decoded& d) {
       intra_mpeg2(info);
       // A 0 only permits a choice per macroblock, so the two counts below show that both kinds
       // really occur.
       each_picture(info, [](const PictureInfo& p) { EXPECT_EQ(p.coding.frame_pred_frame_dct, 0u); });
       EXPECT_GT(d.counts.field_dct, 0u) << "no macroblock chose field DCT";
       EXPECT_LT(d.counts.field_dct, d.counts.macroblocks) << "no macroblock chose frame DCT";
     }},
    {"CustomMatrix", "-c:v mpeg2video -g 1 -q:v 4 -intra_matrix " + custom_matrix_arg() + " -f mpeg2video", 1,
     Content::Texture, true, false,
     [](const StreamInfo& info, const Decoded&) {
       intra_mpeg2(info);
       ASSERT_TRUE(info.sequence.load_intra);
       EXPECT_NE(std::memcmp(info.sequence.intra, kDefaultIntraMatrix, 64), 0);
       // Entry 0, the DC weight, is left out. At i = 8 the product wraps: 56 % 50 is 6, so the
       // weight is 14.
       for (int i = 1; i < 64; ++i) EXPECT_EQ(info.sequence.intra[i], 8 + (i * 7) % 50) << "raster " << i;
     }},
    {"Quant1Escapes", "-c:v mpeg2video -g 1 -q:v 1 -qmin 1 -f mpeg2video", 2, Content::Texture, true, false,
     [](const StreamInfo& info, const Decoded&) {
       intra_mpeg2(info);
       each_picture(info, [](const PictureInfo& p) {
         // The finest quantiser leaves large coefficient levels, which have no short code and must
         // be written as escapes.
         for (const SliceHeader& s : p.slices) EXPECT_EQ(s.quantiser_scale_code, 1u);
       });
     }},
    {"FlatDc8", "-c:v mpeg2video -g 1 -q:v 4 -dc 8 -f mpeg2video", 1, Content::Flat, true, false,
     [](const StreamInfo& info, const Decoded&) {
       intra_mpeg2(info);
       each_picture(info, [](const PictureInfo& p) { EXPECT_EQ(p.coding.intra_dc_precision, 0u); });
     }},
    {"Mpeg1Intra", "-c:v mpeg1video -g 1 -q:v 4 -f mpeg1video", 2, Content::Texture, true, false,
     [](const StreamInfo& info, const Decoded&) {
       EXPECT_FALSE(info.mpeg2);
       EXPECT_FALSE(info.extension.present);
       each_picture(info, [](const PictureInfo& p) {
         EXPECT_EQ(p.header.coding_type, 1u);
         // MPEG-1 has no picture coding extension, so the decoder has to manage without its
         // fields.
         EXPECT_FALSE(p.coding.present);
       });
     }},
    {"Mpeg1Quant1Escapes", "-c:v mpeg1video -g 1 -q:v 1 -qmin 1 -f mpeg1video", 1, Content::Texture, true, false,
     [](const StreamInfo& info, const Decoded&) {
       EXPECT_FALSE(info.mpeg2);
       each_picture(info, [](const PictureInfo& p) {
         for (const SliceHeader& s : p.slices) EXPECT_EQ(s.quantiser_scale_code, 1u);
       });
     }},
    {"PZeroMotion", "-c:v mpeg2video -g 4 -bf 0 -q:v 4 -motion_est zero -f mpeg2video", 3, Content::Texture, false,
     false,
     [](const StreamInfo& info, const Decoded& d) {
       ASSERT_EQ(info.pictures.size(), 3u);
       EXPECT_EQ(info.pictures[0].header.coding_type, 1u);
       EXPECT_EQ(info.pictures[1].header.coding_type, 2u);
       EXPECT_EQ(info.pictures[2].header.coding_type, 2u);
       EXPECT_GT(d.counts.macroblocks + d.counts.skipped - d.counts.intra, 0u) << "no inter macroblock";
       EXPECT_EQ(d.counts.nonzero_vectors, 0u);
     }},
    {"PFreeMotion", "-c:v mpeg2video -g 4 -bf 0 -q:v 4 -f mpeg2video", 3, Content::Texture, false, false,
     [](const StreamInfo& info, const Decoded& d) {
       ASSERT_EQ(info.pictures.size(), 3u);
       EXPECT_EQ(info.pictures[1].header.coding_type, 2u);
       EXPECT_GT(d.counts.nonzero_vectors, 0u);
       // Whole-sample vectors alone would leave the averaging of neighbouring samples untested.
       EXPECT_GT(d.counts.half_sample_vectors, 0u);
     }},
};

class IpuStreams : public ::testing::TestWithParam<StreamCase> {};

TEST_P(IpuStreams, DecodesWithinBounds) {
  const StreamCase& c = GetParam();
  // A pointer, since a reference could not be declared here and bound inside the try block.
  const Encoded* e = nullptr;
  try {
    e = &encode(c.name, 96, 64, c.frames, c.content, c.args);
  } catch (const StreamError& err) {
    FAIL() << err.what();
  }
  const StreamInfo info = parse_stream(e->stream);
  // The loops below use one index for both lists.
  ASSERT_EQ(info.pictures.size(), e->reference.size());

  Decoded d;
  try {
    d = decode_through_ipu(e->stream);
  } catch (const StreamError& err) {
    FAIL() << "blocks road: " << err.what();
  }
  EXPECT_TRUE(d.info == info) << "headers read through FDEC differ from the host's parse";
  c.check(info, d);
  ASSERT_EQ(d.pictures.size(), e->reference.size());
  // 96 / 16 = 6 columns and 64 / 16 = 4 rows make 24 macroblocks.
  EXPECT_EQ(d.counts.macroblocks, 24u * d.pictures.size());

  // Against the simple IDCT: the IDCT accuracy limits, the mean square over
  // all intra samples of the stream, as that test counts over many blocks.
  double intra_square = 0;
  size_t intra_samples = 0;
  for (size_t t = 0; t < d.pictures.size(); ++t) {
    const Diff diff = compare(d.pictures[t], e->reference[t]);
    const u32 type = info.pictures[t].header.coding_type;
    SCOPED_TRACE("picture " + std::to_string(t) + " max " + std::to_string(diff.max) + " mse " +
                 std::to_string(diff.mse));
    if (c.content == Content::Flat) {
      EXPECT_EQ(diff.max, 0);
      for (u8 v : d.pictures[t].y) ASSERT_EQ(v, 100);
      for (u8 v : d.pictures[t].cb) ASSERT_EQ(v, 90);
      for (u8 v : d.pictures[t].cr) ASSERT_EQ(v, 160);
    } else if (type == 1) {
      EXPECT_LE(diff.max, 1);
      // Chroma adds half as many samples again: 6144 * 3 / 2 = 9216, the same count that compare
      // divides by. Multiplying mse by it gives back the sum of squares, so the pictures can be
      // pooled into one mean.
      const size_t n = d.pictures[t].y.size() * 3 / 2;
      intra_square += diff.mse * double(n);
      intra_samples += n;
    } else if (info.pictures[t - 1].header.coding_type == 1) {
      // The intra picture it predicts from may be off by 1, and its own IDCT may add another 1.
      // Later P pictures get no bound here, because such errors add up from one to the next. Index
      // t - 1 is valid because an intra picture comes first.
      EXPECT_LE(diff.max, 2);
    }
    // ffmpeg's floating-point IDCT is near the exact transform, as the
    // double one here: they part only where a sum lands on a half.
    const Diff fd = compare(d.pictures[t], e->reference_float[t]);
    EXPECT_LE(fd.max, 1);
    // With differences of at most 1 this allows nine of the 9216 samples to differ, as 0.001 *
    // 9216 is about 9.2.
    EXPECT_LE(fd.mse, 0.001);
  }
  // Flat content adds nothing to the two sums, and the mean would then be zero divided by zero.
  if (intra_samples != 0) {
    // Each intra sample is off by at most 1, so this is the share that may differ: 184 of 9216 in
    // a stream of one picture.
    EXPECT_LE(intra_square / double(intra_samples), 0.02);
  }

  if (!c.idec) return;
  DecodeOptions o;
  o.road = Road::Idec;
  o.rgb16 = c.rgb16;
  Decoded r;
  try {
    r = decode_through_ipu(e->stream, o);
  } catch (const StreamError& err) {
    FAIL() << "IDEC road: " << err.what();
  }
  ASSERT_EQ(r.idec_out.size(), d.pictures.size());
  // 256 pixels of two or four bytes.
  const size_t mb_bytes = c.rgb16 ? 512 : 1024;
  for (size_t k = 0; k < r.idec_out.size(); ++k) {
    // Each IDEC buffer names the picture it belongs to, so the two lists need not be in the same
    // order.
    const Picture& p = d.pictures[r.idec_picture_index[k]];
    ASSERT_EQ(r.idec_out[k].size(), 24 * mb_bytes);
    for (int mb = 0; mb < 24; ++mb) {
      // 384 is 256 Y plus two times 64 chroma samples. The output buffer is sized for RGB32, and
      // RGB16 fills only its first half.
      u8 in[384], want[1024];
      // Macroblocks are stored row by row, six to a row: number 13 is column 1, row 2.
      macroblock_of(p, mb % 6, mb / 6, in);
      // The input is the first decode's own samples, not ffmpeg's, so IDCT rounding against ffmpeg
      // plays no part and the pixels must match exactly.
      csc_reference(in, c.rgb16, 0, 0, want);
      ASSERT_EQ(std::memcmp(r.idec_out[k].data() + mb * mb_bytes, want, mb_bytes), 0)
          << "picture " << k << " macroblock " << mb;
    }
  }
}

// The case names become part of the test names, so they must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Ffmpeg, IpuStreams, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<StreamCase>& i) { return std::string(i.param.name); });

}  // namespace
