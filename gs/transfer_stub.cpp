#include "gs/transfer_stub.h"

namespace ps2::gs {

// Transfers and CLUT loads are not modelled yet: the registers are stored by
// the writer, the data goes nowhere.
void start_transfer(u64) {}
void write_image(const u8*, size_t) {}
void load_clut(u64) {}

}  // namespace ps2::gs
