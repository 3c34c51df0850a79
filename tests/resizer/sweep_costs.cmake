# Read by ctest after the tests of resizer_commit_fault_test (see CMakeLists.txt): each
# row of the sweep gets as its COST about the seconds a row of its kind takes in the
# sanitized tree on a loaded machine, so that ctest -j starts the longest first: NTFS
# judges every file with a process of its own, ReiserFS and ext3 check volumes of
# 64 MiB and more, FAT32 ones are larger than the FAT12 and FAT16 ones (one of 4 GiB
# with tables of 32 MiB, the largest).
foreach(_row IN LISTS resizer_commit_fault_test_TESTS)
  if(_row MATCHES "/Ntfs")
    set(_cost 250)
  elseif(_row MATCHES "/Reiser")
    set(_cost 130)
  elseif(_row MATCHES "/Ext")
    set(_cost 80)
  elseif(_row MATCHES "/Fat32GrowPastReservedReach")
    set(_cost 200)
  elseif(_row MATCHES "/Fat32")
    set(_cost 70)
  else()
    set(_cost 25)
  endif()
  set_tests_properties("${_row}" PROPERTIES COST ${_cost})
endforeach()
