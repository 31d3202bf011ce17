/*
 * Holds the one audio sink, empty until spu2_set_sink installs one.
 */
#include "spu2/spu2_ring_least.h"

#include <utility>

namespace {

AudioSink sink;

}  // namespace

void spu2_set_sink(AudioSink s) { sink = std::move(s); }

const AudioSink& spu2_sink() { return sink; }
