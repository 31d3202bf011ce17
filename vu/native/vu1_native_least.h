#pragma once
// The tables of native VU1 programs. Both are empty so far: every VU1
// program runs in the interpreter.

// Table A; main registers it before the run, in every mode.
void vu1_register_table_a();
// Table B; the window host registers it first of all.
void vu1_register_table_b();
