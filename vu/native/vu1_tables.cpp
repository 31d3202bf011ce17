/*
 * Pairs each microcode key with the native function that runs in its place, and hands the pairs to
 * the registry in two slices of one array. The split rests on position alone: the two counts in
 * vu1_programs.h must match the records under each heading. Names without an ampersand are already
 * function pointers, aliases that let several keys share one routine.
 */
#include "vu/native/vu1_programs.h"

// Null functions: programs still run by the interpreter.
const NativeVuProgram vu1_native_tables[kVu1TableACount + kVu1TableBCount] = {
    // Table A.
    {0x133673A169058B58ull, &vu1_program_133673A169058B58},
    {0x2F17B6C92FF95451ull, &vu1_program_2F17B6C92FF95451},
    {0x313AB472672855EDull, &vu1_program_313AB472672855ED},
    {0x34879A8AC543ECA6ull, &vu1_program_34879A8AC543ECA6},
    {0x52CB9DD95F86A390ull, &vu1_program_52CB9DD95F86A390},
    {0x5F80CD7495C60712ull, &vu1_program_5F80CD7495C60712},
    {0x63CE63E4B4DBB872ull, &vu1_program_63CE63E4B4DBB872},
    {0x66B9AEB0B93C05C8ull, &vu1_program_66B9AEB0B93C05C8},
    {0x73EA8BBC782DC3F4ull, &vu1_program_73EA8BBC782DC3F4},
    {0x819E2A276A24283Aull, &vu1_program_819E2A276A24283A},
    {0x98C7DF5B6B6D6D3Cull, &vu1_program_98C7DF5B6B6D6D3C},
    {0x9B80C53573ED4717ull, vu1_program_9B80C53573ED4717},
    {0xA2ABDB5D0F30DEC2ull, vu1_program_A2ABDB5D0F30DEC2},
    {0xA4BDBFF7034E159Aull, vu1_program_A4BDBFF7034E159A},
    {0xA92B4BD28556B03Aull, vu1_program_A92B4BD28556B03A},
    {0xB3541668C0DAA13Full, &vu1_program_B3541668C0DAA13F},
    {0xB3B1FC66E99B1E4Aull, vu1_program_B3B1FC66E99B1E4A},
    {0xD2BDA22CF6A114B5ull, &vu1_program_D2BDA22CF6A114B5},
    {0xE93EB7536348AAF8ull, &vu1_program_E93EB7536348AAF8},
    {0xF2C69F04EBB78E77ull, &vu1_program_F2C69F04EBB78E77},
    // Table B.
    {0x11C4016D7C80A620ull, &vu1_program_11C4016D7C80A620},
    {0x7448A6159EEC227Dull, &vu1_program_7448A6159EEC227D},
    {0x7AF56A62D6A66582ull, &vu1_program_7AF56A62D6A66582},
    {0x7CF133AA396F7430ull, &vu1_program_7CF133AA396F7430},
    {0xA0FC7A2135476C8Aull, &vu1_program_A0FC7A2135476C8A},
    {0xDB2D121A42EAF5ADull, &vu1_program_DB2D121A42EAF5AD},
};

// Passes indices 0 to 19; a record added to table A needs kVu1TableACount raised too, or the last
// one slides into table B.
void vu1_register_table_a() { vu_register_natives(vu1_native_tables, kVu1TableACount); }
// Starts at index 20, key 11C4016D7C80A620, and ends at index 25.
void vu1_register_table_b() { vu_register_natives(vu1_native_tables + kVu1TableACount, kVu1TableBCount); }
