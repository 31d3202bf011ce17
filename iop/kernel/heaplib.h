#pragma once
// The heaplib library: module heaps as sets of IOP heap blocks.
#include <map>
#include <set>

#include "runtime/types.h"

// Heap handle -> the block addresses allocated through it.
std::map<u32, std::set<u32>>& iop_heaps();
