// Texture pre-decode: each distinct texture of a large batch is converted
// once into RGBA8 words of `decoded`, so the raster reads one word a texel
// instead of addressing swizzled memory and looking up the CLUT.
#include <algorithm>
#include <cstdio>

#include "gpu/gpu_batch.h"
#include "gpu/gpu_decode.h"
#include "gpu/gpu_device.h"

namespace ps2::gpu {
namespace {

// Shared by the two halves of a flush: gpu_decode_choose fills `jobs` from the batch's setups and
// gpu_decode_emit turns that list into dispatches. A job names its setup by index, so the setups
// have to be copied to `data_words` in the same order, starting at `s0` and after choosing,
// because choosing writes S_DEC into them.
GpuDecodeState g_state;

constexpr u64 kMix = 0xFF51AFD7ED558CCDull;
// Up to this many jobs the table finds every earlier one; beyond, a linear
// search does.
constexpr u32 kTableJobs = 4096;

// The setup words that decide a texture's decoded words.
bool same_texture(const u32* a, const u32* b) {
  // The CLUT is compared by slot, not by content, so equal tables in two slots give two jobs.
  return (a[S_FLAGS] & F_AEM) == (b[S_FLAGS] & F_AEM) && a[S_TBP] == b[S_TBP] && a[S_TBW] == b[S_TBW] &&
         a[S_TPSM] == b[S_TPSM] && a[S_TWTH] == b[S_TWTH] && a[S_CPSM] == b[S_CPSM] && a[S_CSA] == b[S_CSA] &&
         a[S_TA] == b[S_TA] && a[S_CLUT] == b[S_CLUT];
}

// A region mode reaching beyond the texture reads texels outside the
// decoded rectangle.
bool region_inside(u32 mode, u32 minmax, u32 size) {
  // Modes 0 and 1 need no check. For the others both halves of `minmax` must be below the size:
  // with 256 texels 255 passes and 256 fails.
  if (mode < 2) return true;
  return (minmax & 0xFFFF) < size && (minmax >> 16) < size;
}

// Rendered pages hold samples that differ at SCALE > 1; a decode of sample
// 0 would lose them.
bool texture_rendered(const u32* s, u32 tw, u32 th) {
  u64 start, end;
  gpu_page_span(start, end, s[S_TBP], s[S_TBW], s[S_TPSM], 0, 0, (1 << tw) - 1, (1 << th) - 1);
  if (end <= start) return false;
  const GpuPageTracking& t = gpu_page_tracking();
  const u64 first = start >> 13;
  // `end` is exclusive, hence the `end - 1`. A span may run past the last page and wraps: from
  // page 511 with 16384 bytes, `count` is 2 and pages 511 and 0 are tested.
  const u64 count = std::min<u64>(((end - 1) >> 13) - first + 1, kPageCount);
  for (u64 i = 0; i < count; ++i)
    if (t.rendered[(first + i) % kPageCount]) return true;
  return false;
}

// Index of an earlier job of this flush with the same texture, or -1.
i64 find_job(const GpuBatch& b, u64 key, const u32* s) {
  GpuDecodeState& st = g_state;
  // At exactly kTableJobs jobs each one is still in the table, so a miss there is final. The probe
  // stops only at a match or an entry of another generation, so the table must have more than
  // kTableJobs entries, and a power of two of them for the mask.
  if (st.jobs.size() <= kTableJobs) {
    for (u32 i = static_cast<u32>(key) & (kDecodeTableSize - 1);; i = (i + 1) & (kDecodeTableSize - 1)) {
      const GpuDecodeEntry& e = st.table[i];
      if (e.generation != st.generation) return -1;
      // The key is only a quick filter; comparing the words keeps two textures with colliding keys
      // apart.
      if (e.key == key && same_texture(s, &b.setups[size_t{st.jobs[e.job].setup} * kSetupWords])) return e.job;
    }
  }
  for (size_t j = 0; j < st.jobs.size(); ++j)
    if (same_texture(s, &b.setups[size_t{st.jobs[j].setup} * kSetupWords])) return static_cast<i64>(j);
  return -1;
}

void enter_job(u64 key, u32 job) {
  GpuDecodeState& st = g_state;
  // Call only after find_job returned -1, as duplicates are not looked for here. Entries of older
  // generations count as free.
  u32 i = static_cast<u32>(key) & (kDecodeTableSize - 1);
  while (st.table[i].generation == st.generation) i = (i + 1) & (kDecodeTableSize - 1);
  st.table[i] = GpuDecodeEntry{key, st.generation, job};
}

void next_generation() {
  GpuDecodeState& st = g_state;
  // Counted as an unsigned value: past -1 comes 0, which fresh entries carry.
  st.generation = static_cast<i32>(static_cast<u32>(st.generation) + 1);
  // After a full wrap, entries left from the earlier use of a generation number would look
  // current, so the table is wiped and numbering restarts at 1.
  if (st.generation == 0) {
    st.table.fill(GpuDecodeEntry{0, 0, 0});
    st.generation = 1;
  }
}

bool batch_format(const u32* s) { return s[S_TPSM] == 0x14 && s[S_CPSM] == 0 && s[S_CSA] == 0; }

GpuDispatch shape64(u64 items, u32 slot) {
  // One group per 64 words, at most 1024 groups in a row: 65536 words give 1024 x 1, and 1048576
  // words give 16384 groups as 1024 x 16. Word counts are powers of two, so the rows come out
  // full.
  const u64 g = (items + 63) / 64;
  return GpuDispatch{kPipeDecode, static_cast<u32>(std::min<u64>(g, 1024)), static_cast<u32>((g + 1023) / 1024),
                     slot, 1};
}

}  // namespace

GpuDecodeState& gpu_decode_state() { return g_state; }

u64 gpu_decode_key(const u32* s) {
  // Covers the same words as same_texture, so equal textures always get equal keys; keep the two
  // in step. The constant has the F_AEM bit clear, so the OR does not hide the flag.
  u64 h = (s[S_FLAGS] & F_AEM) | 0x9E3779B97F4A7C15ull;
  h = (h ^ s[S_TBP]) * kMix;
  const u32 fields[] = {s[S_TBW], s[S_TPSM], s[S_TWTH], s[S_CPSM], s[S_CSA], s[S_TA], s[S_CLUT]};
  for (u32 f : fields) h = ((h ^ f) ^ (h >> 29)) * kMix;
  return h ^ (h >> 29);
}

void gpu_decode_choose(GpuBatch& b) {
  GpuDecodeState& st = g_state;
  GpuDevice& d = gpu_device();
  // Cleared before the early return, so that a batch too small for pre-decode leaves no old jobs
  // for gpu_decode_emit.
  st.jobs.clear();
  if (!d.decode || b.prim_count() <= kDecodeMinPrims) return;
  next_generation();
  const u32 setups = static_cast<u32>(b.setups.size() / kSetupWords);
  for (u32 k = 0; k < setups; ++k) {
    u32* s = &b.setups[size_t{k} * kSetupWords];
    if (!(s[S_FLAGS] & F_TME)) continue;
    const u32 tw = s[S_TWTH] & 0xFF, th = (s[S_TWTH] >> 8) & 0xFF;
    if (tw > 10 || th > 10) continue;  // set-up clamps them; anything else is not ours
    // Checked before sharing: a setup whose region leaves the texture must
    // not read another setup's decoded copy either.
    const u32 modes = s[S_MODES];
    if (!region_inside((modes >> 24) & 3, s[S_MINMAXU], 1u << tw) ||
        !region_inside((modes >> 26) & 3, s[S_MINMAXV], 1u << th))
      continue;
    const u64 key = gpu_decode_key(s);
    const i64 found = find_job(b, key, s);
    if (found >= 0) {
      s[S_DEC] = st.jobs[static_cast<size_t>(found)].dest;
      continue;
    }
    const u32 words = 1u << (tw + th);
    // Widened to 64 bits so the sum cannot wrap. The loop goes on after a reject, since a later,
    // smaller texture may still fit.
    if (u64{d.decoded_cursor} + words > kDecodedWords) {
      ++st.stats.capacity_rejects;
      continue;
    }
    // Tested only for new jobs: a shared one passed with the same base, width, format and size,
    // and the page marks do not change in this loop.
    if (d.scale > 1 && texture_rendered(s, tw, th)) continue;
    const u32 index = static_cast<u32>(st.jobs.size());
    s[S_DEC] = d.decoded_cursor;
    st.jobs.push_back(GpuDecodeJob{k, d.decoded_cursor, words});
    if (index < kTableJobs) enter_job(key, index);
    d.decoded_cursor += words;
    ++st.stats.jobs;
  }
}

void gpu_decode_emit(u32 s0) {
  GpuDecodeState& st = g_state;
  GpuDevice& d = gpu_device();
  const bool batched = d.decode_batch != nullptr;
  const size_t n = st.jobs.size();
  // Looks the setup up afresh on each call, because appending descriptors below can reallocate
  // `data_words` and leave a kept pointer dangling.
  auto setup_of = [&](const GpuDecodeJob& j) { return &d.data_words[s0 + size_t{j.setup} * kSetupWords]; };
  auto eligible = [&](const GpuDecodeJob& j) { return j.words == kDecodeBatchWords && batch_format(setup_of(j)); };
  size_t i = 0;
  // Only neighbouring eligible jobs are merged, up to kDecodeBatchJobs. Three eligible jobs, an
  // ineligible one and another eligible one give one batch of three and two single dispatches.
  while (i < n) {
    size_t end = i + 1;
    if (batched && eligible(st.jobs[i])) {
      while (end < n && end - i < kDecodeBatchJobs && eligible(st.jobs[end])) ++end;
      if (end - i >= 2) {
        // Jobs of one dispatch must write separate ranges inside `decoded`. Destinations are
        // expected to rise in job order, so comparing each with its predecessor is enough. On a
        // failure job `i` goes out alone and grouping starts again at the next.
        bool overlap = false;
        for (size_t m = i; m < end && !overlap; ++m) {
          const GpuDecodeJob& j = st.jobs[m];
          if (u64{j.dest} + j.words > kDecodedWords) overlap = true;
          if (m > i && j.dest < st.jobs[m - 1].dest + st.jobs[m - 1].words) overlap = true;
        }
        if (overlap) {
          ++st.stats.rejected_overlap;
          end = i + 1;
        }
      }
    }
    if (end - i >= 2) {
      const u32 count = static_cast<u32>(end - i);
      GpuParams p{};
      // Taken before the inserts, so it is the index of the first four-word descriptor.
      p.w[0] = static_cast<u32>(d.data_words.size());
      p.w[1] = count;
      for (size_t m = i; m < end; ++m) {
        const GpuDecodeJob& j = st.jobs[m];
        const u32 desc[4] = {s0 + j.setup * kSetupWords, j.dest, j.words, 0};
        d.data_words.insert(d.data_words.end(), desc, desc + 4);
      }
      gpu_push_dispatch(GpuDispatch{kPipeDecode, kDecodeBatchWords / 64, 1, gpu_push_params(p), count});
      st.stats.batched_jobs += count;
      st.stats.descriptor_words += 4 * u64{count};
      ++st.stats.batch_dispatches;
    } else {
      const GpuDecodeJob& j = st.jobs[i];
      if (batched) {
        if (j.words != kDecodeBatchWords) {
          ++st.stats.rejected_words;
        } else if (!batch_format(setup_of(j))) {
          ++st.stats.rejected_format;
        } else {
          ++st.stats.single_eligible;
        }
      }
      GpuParams p{};
      p.w[0] = s0 + j.setup * kSetupWords;
      p.w[1] = j.dest;
      p.w[2] = j.words;
      gpu_push_dispatch(shape64(j.words, gpu_push_params(p)));
    }
    // Counts dispatches, not textures: a batch of three adds one.
    ++st.stats.decodes;
    i = end;
  }
}

void gpu_decode_report_stats() {
  const GpuDecodeStats& s = g_state.stats;
  using ull = unsigned long long;
  std::fprintf(stderr, "[dec] jobs=%llu capacity_rejects=%llu\n", static_cast<ull>(s.jobs),
               static_cast<ull>(s.capacity_rejects));
  // `dispatches_removed` is what batching saved: one batch of three jobs counts as 3 - 1 = 2.
  std::fprintf(stderr,
               "[o1c] mode=%s decodes=%llu batched_jobs=%llu batch_dispatches=%llu dispatches_removed=%llu "
               "single_eligible=%llu rejected_words=%llu rejected_format=%llu rejected_overlap=%llu "
               "descriptor_bytes=%llu\n",
               gpu_device().decode_batch ? "on" : "off", static_cast<ull>(s.decodes), static_cast<ull>(s.batched_jobs),
               static_cast<ull>(s.batch_dispatches), static_cast<ull>(s.batched_jobs - s.batch_dispatches),
               static_cast<ull>(s.single_eligible), static_cast<ull>(s.rejected_words),
               static_cast<ull>(s.rejected_format), static_cast<ull>(s.rejected_overlap),
               static_cast<ull>(s.descriptor_words * 4));
}

}  // namespace ps2::gpu
