/*
 * Defines both registration calls as empty, so calling them registers nothing.
 */
#include "vu/native/vu1_native_least.h"

void vu1_register_table_a() {}
void vu1_register_table_b() {}
