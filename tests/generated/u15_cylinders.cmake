# The cylinder radii: units 0x374000 and 0x378000, which the loop of
# 0x377FB8 crosses; every other unit is a recording stub.
tarnvik_unit_test(test_u15_cylinders SOURCES test_u15_cylinders.cpp
  UNITS 00374000 00378000)
# The sphere radii by a code.
tarnvik_unit_test(test_u15_spheres SOURCES test_u15_spheres.cpp
  UNITS 00374000)
