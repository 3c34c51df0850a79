# Read by ctest after the tests of resizer_commit_fault_test (see CMakeLists.txt), and
# before tests/test_costs.cmake, whose figure a row it names takes instead: each row of
# the sweep gets as its COST about the seconds a row of its kind takes on average in the
# sanitized tree on a loaded machine, so that a row added since those figures were
# measured still starts among the long tests. NTFS judges every file with a process of
# its own, FAT32 volumes are larger than the FAT12 and FAT16 ones, ReiserFS and ext3
# check volumes of 64 MiB and more, the ext moves off the block grid at every point.
foreach(_row IN LISTS resizer_commit_fault_test_TESTS)
  if(_row MATCHES "/Ntfs")
    set(_cost 110)
  elseif(_row MATCHES "/Fat32")
    set(_cost 50)
  elseif(_row MATCHES "/Reiser")
    set(_cost 40)
  elseif(_row MATCHES "/Ext.*(Cylinder|Sector)")
    # Every failure point of a move off the block grid.
    set(_cost 40)
  elseif(_row MATCHES "/Ext")
    set(_cost 25)
  else()
    set(_cost 30)
  endif()
  set_tests_properties("${_row}" PROPERTIES COST ${_cost})
endforeach()
