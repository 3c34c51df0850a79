# Read by ctest after the tests of each test directory (see CMakeLists.txt): the tests
# that take longest get as their COST about the seconds each took in one whole run (the
# unit tests in the sanitized tree, the system tests in the plain one) on a loaded
# 8-core machine, where everything takes two or three times as long as on a calm one;
# only their order matters. A fresh CI machine has no timing data from an earlier run,
# so without them ctest -j starts the tests in their own order, and a long one started
# late runs nearly alone at the end while the other cores idle. With them the longest
# start first and the many short ones fill the cores at the end. Tests not named here
# cost nothing (the commit-fault sweep's rows get their kind's figure from
# resizer/sweep_costs.cmake first).
set(_costs
  279 Cases/FatLeast.PlanAndCommitAgreeAtTheLeastSize/Fat16DirectoryOfDeletedEntries
  242 Cases/FatLeast.PlanAndCommitAgreeAtTheLeastSize/Fat16Fragmented
  238 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/NtfsShrinkToTheLeastFilesLow
  180 RescueOnEveryBus.BootsByUefiFromAStickAndRestoresAnAhciDisk
  168 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/NtfsShrinkFragmentedRecord
  159 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/NtfsMoveRightByAnOddNumberOfSectors
  147 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/NtfsShrinkToTheLeast
  146 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/NtfsMoveLeftByLessThanACluster
  145 BlockMaps.RandomisedDifferentialAgainstPlainReference
  141 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/NtfsShrinkMovingTheLog
  138 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/NtfsMoveLeftByAnOddNumberOfSectors
  137 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/NtfsMoveRightByLessThanACluster
  135 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/NtfsShrinkBelowTheMirrorSmallerThanItsPartition
  132 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/NtfsShrinkBelowTheMirror
  129 Cases/FatLeast.PlanAndCommitAgreeAtTheLeastSize/Fat16RootFull
  128 WizardTruth.TheEndQuestionHoldsTheSearch
  122 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/Fat32GrowPastReservedReach
  120 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/NtfsMoveRightByLessThanAClusterOntoTheGrid
  115 FatMoveFault.EveryStopOfAnOverlappingMoveSaysThePartitionWasTouched
  114 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/NtfsMoveLeftPastTheGap
  110 RescueOnEveryBus.RestoresDisksOnAhciNvmeVirtioAndUsbInOneBoot
  104 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/NtfsShrink
  97 FatBootCode.ALoopInTheRootChainEndsInTheErrorText
  96 Targets/FsDiskCopy.EachFileSystemIsCopiedWhole/larger
  95 Targets/FsDiskCopy.EachFileSystemIsCopiedWhole/same_size
  93 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/NtfsOverlappingMove
  93 Cases/FatLeast.PlanAndCommitAgreeAtTheLeastSize/Fat16Full65503Clusters
  89 RescueMedium.BootsFromAUsbStickAndTakesAUsbKeyboard
  88 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/NtfsGrowOverTheOldBackup
  87 FatKindChange.TheBootCodeFollowsTheLoaderItNamed
  84 Cases/FatLeast.PlanAndCommitAgreeAtTheLeastSize/Fat16ManyDirectories
  84 Cases/FatLeast.PlanAndCommitAgreeAtTheLeastSize/Fat32ManyDirectories
  77 WindowTree.ExposesConvergeToTheReferenceUnderRandomOperations
  70 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/Fat32Grow
  70 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/Fat12ShrinkFilesLow
  67 WizardRun.AManualChoiceDuringTheSecondDisksSearchKeepsEachFindsDisk
  65 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/Fat16ShrinkOneFat
  65 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/Fat12Shrink
  64 Detection.EveryVolumeIsFoundAsItsKindWithEveryHint
  63 RandomTables.ScansEndAndPlanningWritesNothing
  62 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/ReiserShrinkToTheLeast
  62 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/Fat32MoveLeftThreeSectors
  62 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/Fat12ShrinkOneFat
  61 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/NtfsMoveLeftAndShrinkBelowTheMirror
  59 Cases/FatLeast.PlanAndCommitAgreeAtTheLeastSize/Fat16HalfFullAcrossATableStep
  59 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/Fat12ShrinkLargeRoot
  55 Cases/FatCopyAlignment.TheCopysDataAreaKeepsTheSourcesClusterBoundaries/Fat32SameSizeAndStart
  54 Cases/FatCopyAlignment.TheCopysDataAreaKeepsTheSourcesClusterBoundaries/Fat32ToAnOddStart
  54 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/Fat32MoveRightThreeSectors
  54 Cases/FatCopyAlignment.TheCopysDataAreaKeepsTheSourcesClusterBoundaries/Fat32FromAnOddStart
  53 Cases/FatReadAhead.EveryBatchReadBesideTheWritesHoldsTheSameTree/Fat32DownOneSector
  52 Modes/ResultStrip.EachBlockShowsItsNameAndSize/1024x768
  52 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/Fat16Shrink
  51 Cases/FatReadAhead.EveryBatchReadBesideTheWritesHoldsTheSameTree/Fat32ToAnotherDisk
  51 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/Fat16ShrinkAcrossATableStep
  50 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/Fat32GrowByAFewClustersWithMoreReserved
  50 Cases/FatCopyAlignment.TheCopysDataAreaKeepsTheSourcesClusterBoundaries/Fat32ToBigger
  50 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/Ext3MoveOntoTables
  50 Cases/FatReadAhead.EveryBatchReadBesideTheWritesHoldsTheSameTree/Fat32UpOneSector
  49 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/Fat16MoveRightPastTheMetadata
  49 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/Fat16MoveRight
  49 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/ReiserMoveRight
  49 Cases/FatLeast.PlanAndCommitAgreeAtTheLeastSize/Fat12ManyDirectories
  49 Modes/ResultStrip.EachBlockShowsItsNameAndSize/800x600
  49 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/Fat32MoveRight
  49 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/NtfsOverlappingMoveLeft
  48 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/Fat32MoveRightPastTheMetadata
  47 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/Fat32GrowByAFewClusters
  47 Cases/FatMove.ASameDiskMoveReadsEverySectorBeforeWritingIt/Fat32UpPastItsTables
  47 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/Fat32MoveLeftOneSector
  47 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/Fat16GrowIntoSmallerClusters
  47 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/Fat12GrowIntoFat16
  47 Cases/FatMove.ASameDiskMoveReadsEverySectorBeforeWritingIt/Fat32DownPastItsTables
  46 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/Ext3MoveByThreeGroups
  46 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/Fat32MoveRightOneSector
  45 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/ReiserCopyToAnotherDisk
  45 Cases/FatStream.TheTargetHoldsTheVolumeWithOneTable/Fat32
  45 Cases/FatReadAhead.EveryBatchReadBesideTheWritesHoldsTheSameTree/Fat16MergedToAnotherDisk
  45 Cases/FatGrowWhereItLies.KeepsTheOldTablesWherePlanAndCommitAgree/TablesRoundedUp
  45 Cases/FatCopy.AnotherDiskHoldsTheSameTree/Fat32Clusters1To2
  45 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/Fat16GrowIntoFat32
  44 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/Fat12MoveLeftIntoSmallClusters
  44 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/Ext3MoveLeftByThreeGroups
  44 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/ReiserShrink
  44 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/Fat32MoveLeftPastTheMetadata
  44 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/Ext3MoveNoSparseSuper
  44 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/NtfsCopyToAnotherDisk
  44 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/Ext3MoveByOneBlock
  43 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/ReiserMoveLeft
  43 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/Fat32CopyToAnotherDisk
  43 Cases/FatMove.ASameDiskMoveReadsEverySectorBeforeWritingIt/Fat32UpOneSector
  43 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/Fat16MoveLeftIntoSmallClusters
  43 Cases/FatCopyAlignment.TheCopysDataAreaKeepsTheSourcesClusterBoundaries/Fat16ToFat32
  43 Full/Ext2Full.RefusedBeforeTheFirstWriteOrDoneClean/ext2_1k_move_forward
  43 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/Ext3MoveLeftNoSparseSuper
  42 RescueMedium.BootsFromTheCdAndTheMouseClicksNext
  42 Full/Ext2Full.RefusedBeforeTheFirstWriteOrDoneClean/ext2_1k_move_back
  42 Cases/FatStream.TheTargetHoldsTheVolumeWithOneTable/Fat16
  42 Cases/FatCopy.AnotherDiskHoldsTheSameTree/Fat32ToBigger
  42 Cases/FatStream.TheTargetHoldsTheVolumeWithOneTable/Fat12
  42 Cases/FatGrowWhereItLies.KeepsTheOldTablesWherePlanAndCommitAgree/MoreReservedThanThePlannersOwn
  42 Cases/FatCopy.AnotherDiskHoldsTheSameTree/Fat16ToFat32
  41 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/Ext3Move
  41 FatSnapshot.HandsOutTheUsedClustersAndTheAreaBoundaries
  40 Full/Ext2Full.RefusedBeforeTheFirstWriteOrDoneClean/ext2_1k_move_forward_odd
  40 RunList.RandomisedDifferentialAgainstAPlainVector
  39 Cases/FatCopy.AnotherDiskHoldsTheSameTree/Fat16Clusters4To8
  39 Cases/FatMove.ASameDiskMoveReadsEverySectorBeforeWritingIt/Fat32UpOneMiBLessThanItsTables
  39 Cases/FatCopy.AnotherDiskHoldsTheSameTree/Fat32ToFat16
  39 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/Fat16Grow
  39 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/Fat32MoveRightOneCluster
  39 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/Ext3MoveToExt2
  39 RescueSystem.AToolkitProgramTakesTheScreenAndTheKeys
  38 Cases/FatCopy.AnotherDiskHoldsTheSameTree/Fat16Clusters8To2
  38 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/Ext2MoveLeft
  38 Full/Ext2Full.RefusedBeforeTheFirstWriteOrDoneClean/ext2_1k_minimum
  38 Cases/FatLeast.PlanAndCommitAgreeAtTheLeastSize/Fat16Full4093Clusters
  38 Cases/FatMove.ASameDiskMoveReadsEverySectorBeforeWritingIt/Fat32DownOneSector
  38 Cases/FatCopy.AnotherDiskHoldsTheSameTree/Fat16ToBigger
  37 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/Fat32MoveLeftOneCluster
  37 Full/Ext2Full.RefusedBeforeTheFirstWriteOrDoneClean/ext2_1k_more_inodes
  37 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/Ext3GrowAndMoveRight
  37 Cases/FatMove.ASameDiskMoveReadsEverySectorBeforeWritingIt/Fat16DownPastItsTables
  36 Cases/FatCopy.AnotherDiskHoldsTheSameTree/Fat16ToMinimum
  36 Cases/FatMove.ASameDiskMoveReadsEverySectorBeforeWritingIt/Fat16UpOneMiB
  36 Full/Ext2Full.RefusedBeforeTheFirstWriteOrDoneClean/ext2_1k_more_inodes_minimum
  36 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/Fat32LeastManyDirectories
  36 Full/Ext2Full.RefusedBeforeTheFirstWriteOrDoneClean/ext2_4k_minimum
  36 Cases/FatCopyAlignment.TheCopysDataAreaKeepsTheSourcesClusterBoundaries/Fat16LargeClustersToSmaller
  35 Full/Ext2Full.RefusedBeforeTheFirstWriteOrDoneClean/ext2_4k_move_forward_past_the_end
  35 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/Ext3GrowAndMoveLeft
  35 FatMoveRoom.AFullVolumeMovedOverItsOwnClustersIsRefusedBeforeAnyWrite
  35 Cases/FatMove.ASameDiskMoveReadsEverySectorBeforeWritingIt/Fat16UpPastItsTables
  35 Modes/ResultStrip.EachBlockShowsItsNameAndSize/640x480
  35 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/Fat16LeastManyDirectories
  35 Grows/NearlyTwoTiB.GrowsToTheDisksEnd/Ext3MkfsInodes
  34 Full/Ext2Full.RefusedBeforeTheFirstWriteOrDoneClean/ext2_4k_fewer_inodes
  34 Arc.EveryBoxFinishesAndFillsInsideTheOutline
  34 Cases/FatLeast.PlanAndCommitAgreeAtTheLeastSize/Fat12Full4071Clusters
  34 Cases/FatMove.ASameDiskMoveReadsEverySectorBeforeWritingIt/Fat16DownOneCluster
  33 FatMoveFault.AFailedWriteLosesNothingOfTheSource
  33 RescueSystem.RestoresADeletedFat16AndADeletedExt2Logical
  32 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/Ext3OneGroupMoveByOneBlock
  32 Region.RandomOperationsAgreeWithBitmap
  32 FatCommit.AFat16PartitionIsResizedInPlace
  32 Cases/FatMove.ASameDiskMoveReadsEverySectorBeforeWritingIt/Fat16UpOneSector
  32 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/Ext2MoveLeftByThreeGroups
  32 Cases/FatCopyAlignment.TheCopysDataAreaKeepsTheSourcesClusterBoundaries/Fat16Clusters8To16
  32 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/Ext3Move4KiBBlocks
  32 RescueSystem.TheWizardTakesTheScreen
  31 Cases/FatMove.ASameDiskMoveReadsEverySectorBeforeWritingIt/Fat16DownOneSector
  31 WizardRun.BackFromTheResultsAndNextAgainRestoresTheSame
  31 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/Fat12LeastManyDirectories
  31 Vesa/RealKernelModes.TheProbeTakesTheScreenAndGivesTheConsoleBack/Depth16
  30 Vesa/RealKernelModes.TheProbeTakesTheScreenAndGivesTheConsoleBack/Depth8
  30 Cases/FatMove.ASameDiskMoveReadsEverySectorBeforeWritingIt/Fat16UpOneCluster
  30 Cases/FatMove.ASameDiskMoveReadsEverySectorBeforeWritingIt/Fat16UpHalfCluster
  30 RealKernel.WithoutTty0TheConsoleKeepsItsText
  30 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/Ext3MoveLeft
  29 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/Fat16LeastFull
  29 Vesa/RealKernelModes.TheProbeTakesTheScreenAndGivesTheConsoleBack/Depth24
  29 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/Ext2GrowToExt3
  29 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/Fat32Shrink
  29 WizardTruth.TheSearchListAndTheScheduleNameEachFind
  27 Cases/FatCopyAlignment.TheCopysDataAreaKeepsTheSourcesClusterBoundaries/Fat16SameSizeAndStart
  26 WizardRun.AutomaticRestoreBringsBackAPrimaryAndTwoLogicals
  26 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/Fat16CopyToAnotherDisk
  25 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/NtfsMoveNearlyFullOffTheGrid
  25 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/NtfsShrinkBelowTheMirrorNoBackup
  25 Templates/FatBootLoader.LoadsTheSystemFileOrShowsItsMessage/Tool32
  25 Edges/Ext2WordEdges.BitmapsMatchTheFiles/2k_shrink_last_word_31
  25 Templates/FatBootLoader.LoadsTheSystemFileOrShowsItsMessage/Nt32OldBios
  24 Templates/FatBootLoader.LoadsTheSystemFileOrShowsItsMessage/PtsDos32
  24 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/Fat16ShrinkNearlyFull
  24 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/ReiserGrow
  23 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/Ext3GrowOneGroupTablesOverData
  23 Templates/FatBootLoader.LoadsTheSystemFileOrShowsItsMessage/PtsDos32OldBios
  23 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/NtfsShrinkRecordTooFullForBothLists
  23 Lists/NtfsListPlacement.RebuildsTheStreamsInTheirBaseRecords/WholeBitmap_MoveUpOneCluster
  22 WizardRun.CancelWithYesWritesNothingOnEveryPage
  22 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/Fat16MoveLeftPastTheMetadata
  22 Templates/FatBootLoader.LoadsTheSystemFileOrShowsItsMessage/Dos32
  22 Lists/NtfsListPlacement.RebuildsTheStreamsInTheirBaseRecords/WholeBitmap_GrowInPlace
  22 Moves/Ext2Relocate.ToolsFindTheSameFilesInACleanVolume/ext3_1k_grow_in_place
  22 Lists/NtfsListPlacement.RebuildsTheStreamsInTheirBaseRecords/WholeBad_MoveUpOneCluster
  22 Lists/NtfsListPlacement.RebuildsTheStreamsInTheirBaseRecords/WholeBad_CopyToAnotherDisk
  21 Cases/CommitFaultSweep.EveryStopLeavesAReadableVolume/Ext3Grow
  21 Templates/FatBootLoader.LoadsTheSystemFileOrShowsItsMessage/Dos12
  21 Templates/FatBootLoader.LoadsTheSystemFileOrShowsItsMessage/Dos32Missing
  21 Templates/FatBootLoader.LoadsTheSystemFileOrShowsItsMessage/Generic32
  21 Archive.ADiskCopiedFromTheArchiveTakesItsTablesAndItems
  21 Cases/CopyInKernel.WritesWhatTheSectorIOWrites/Fat16ClustersMerged
  21 Moves/Ext2Relocate.ToolsFindTheSameFilesInACleanVolume/ext2_to_ext3
  21 Lists/NtfsListPlacement.RebuildsTheStreamsInTheirBaseRecords/WholeBitmap_CopyToAnotherDisk
  21 Moves/Ext2Relocate.ToolsFindTheSameFilesInACleanVolume/ext3_1k_shrink_to_minimum
  21 Templates/FatBootLoader.LoadsTheSystemFileOrShowsItsMessage/Generic32OldBios
  21 Moves/Ext2Relocate.ToolsFindTheSameFilesInACleanVolume/ext2_1k_move_back_odd
  21 Templates/FatBootLoader.LoadsTheSystemFileOrShowsItsMessage/Generic16
  21 Templates/FatBootLoader.LoadsTheSystemFileOrShowsItsMessage/Nt16
  21 Templates/FatBootLoader.LoadsTheSystemFileOrShowsItsMessage/Generic12
  20 FatMerge.AGroupCutShortByItsFileIsPaddedWithZeros
  20 Templates/FatBootLoader.LoadsTheSystemFileOrShowsItsMessage/PtsDos16
  20 Lists/NtfsListPlacement.RebuildsTheStreamsInTheirBaseRecords/LogFromVcn256_GrowInPlace
  20 Cases/CopyInKernel.WritesWhatTheSectorIOWrites/Fat32
  20 Lists/NtfsListPlacement.RebuildsTheStreamsInTheirBaseRecords/WholeBitmap_ShrinkPastUsedClusters
  20 Templates/FatBootLoader.LoadsTheSystemFileOrShowsItsMessage/Generic12Missing
)
while(_costs)
  list(POP_FRONT _costs _cost _name)
  set("_qv_cost_${_name}" ${_cost})
endwhile()
# The directory's tests, as each program's discovery listed them: a parameterised
# test's name carries its parameter's value after the name the table uses.
get_cmake_property(_vars VARIABLES)
foreach(_list IN LISTS _vars)
  if(_list MATCHES "_TESTS$")
    foreach(_test IN LISTS ${_list})
      string(REGEX REPLACE "  # GetParam\\(\\) = .*$" "" _name "${_test}")
      if(DEFINED "_qv_cost_${_name}")
        set_tests_properties("${_test}" PROPERTIES COST ${_qv_cost_${_name}})
      endif()
    endforeach()
  endif()
endforeach()
