# Tests of one family of translated routines.
