# The tests of unit 0x394000, one file for each family of its routines.
foreach(family queue pads transfer phases view switch table placements)
  include(${CMAKE_CURRENT_LIST_DIR}/u17_${family}.cmake)
endforeach()
