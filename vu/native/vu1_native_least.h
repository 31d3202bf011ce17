#pragma once

// Registers the first table of native VU1 programs. No program is native yet.
void vu1_register_table_a();
