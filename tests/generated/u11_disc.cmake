# Tests of this family's routines.
