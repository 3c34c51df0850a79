# Boot code of the FAT boot templates.
#
# The BIOS (or a master boot record) loads the boot sector at 0:7C00 and jumps to it with
# the drive in DL. The code looks up the system file in the root directory (the fixed
# root of FAT12/16, the root cluster chain of FAT32 when assembled with FAT32 defined;
# FAT12 is told from FAT16 by the "FAT12   " name of the parameter block, which the
# writer sets by the count of clusters), loads it at the address its loader expects and
# jumps to it with DL the drive, SS:BP the boot sector at 0:7C00 (whose drive field holds
# DL as well) and DS = 0. A missing or empty file, or a chain that runs into a free
# cluster, prints the template's first text, a failed read its second; then a key hands
# the machine back to the BIOS (int 0x19 tries the next boot device).
#
# The template writer puts a table right after the code (at `data`):
#   +0  entry offset            +2  load segment (the far address the file starts at)
#   +4  most sectors to load (the chain may end first)
#   +6  address of the text shown when the file is missing
#   +8  address of the text shown when a read fails
#   +10 the 11-byte name of the file to load, then further names and the texts
# Assembled with DOS or WHOLE defined (below) the file's place is in the code and the
# table starts at +6. The code is linked at 7C00 + its offset in the sector
# (make_fat_boot_code.sh assembles it once for each offset a template uses).
#
# Sectors are read with the BIOS's extended read (int 0x13, AH 0x42), so any cluster
# size and any place on the disk below 2 TiB is reached. The code asks first (AH 0x41)
# and, without extended reads, reads by cylinder, head and sector of the parameter
# block's geometry (AH 0x02). The FAT12/16 table is read two
# sectors at a time so that a FAT12 entry across a sector boundary is whole. Buffers:
# the FAT12/16 table at 4400-47FF, a directory sector at 7E00-7FFF, the FAT32 table
# sector at 8000-81FF; the variables are pushed just below the boot sector, the stack
# goes on below them. FAT12/16 has no second code sector, and its DOS template's texts
# leave the loader little room: every byte of the FAT12/16 path counts.
#
# With PRINT_ONLY defined it assembles the code of FAT32's second code sectors instead:
# it prints the NUL-terminated text that follows it and waits for a key; it finds its
# text relative to itself, so it runs at any address.

.code16
.text
.globl _start

.ifdef PRINT_ONLY

_start:
    cli
    xorw %ax, %ax
    movw %ax, %ss
    movw $0x7c00, %sp
    sti
    cld
    pushw %cs
    popw %ds
    call here
here:
    popw %si
    addw $(text - here), %si
1:  lodsb
    testb %al, %al
    jz 2f
    movb $0x0e, %ah
    movw $0x0007, %bx
    int $0x10
    jmp 1b
2:  xorb %ah, %ah
    int $0x16
    int $0x19
3:  hlt
    jmp 3b
text:

.else

# Parameter-block fields, relative to BP = 7C00.
.set SECTORS_PER_CLUSTER, 13
.set RESERVED_SECTORS, 14
.set FAT_COPIES, 16
.set ROOT_ENTRIES, 17
.set FAT_SECTORS16, 22
.set SECTORS_PER_TRACK, 24
.set HEADS, 26
.set HIDDEN_SECTORS, 28
.set FAT_SECTORS32, 36
.set ROOT_CLUSTER, 44
.ifdef FAT32
.set DRIVE_FIELD, 64
.else
.set DRIVE_FIELD, 36
.set KIND_DIGIT, 58       # the "2" of "FAT12   "
.endif
# Variables below the boot sector, pushed in this order.
.set EXTENDED, -2         # AA55 when the BIOS has extended reads
.set V, -2
.set FAT_START, V-4       # first sector of the allocation table (on the drive)
.set DATA_START, V-8      # first sector of cluster 2
.set NIBBLES, V-10        # FAT12/16: half-bytes of a table entry, 3 or 4
.set END_MARK, V-12       # FAT12/16: the smallest end-of-chain value
.set CLUSTERS_LEFT, V-10  # FAT32: clusters the walks may still take
.set DIR_BUFFER, 0x7e00   # ends at 8000, where an offset turns negative
.set FAT_BUFFER, 0x8000   # FAT32
.set FAT_BUFFER12, 0x4400 # FAT12/16
.set SECOND_CODE, 0x8400  # where STUB puts the second code sector
.set SECOND_SECTOR, 2
# Where the file goes when that is in the code (its table is then only the two text
# addresses and the names): DOS takes the first 4 sectors of its file at 70:0 and
# enters them at 70:200; WHOLE loads the whole file at 2000:0, up to 9000:0, and enters
# it there.
.ifdef DOS
.set PLACE, 1
.set PLACE_SEGMENT, 0x70
.set PLACE_ENTRY, 0x200
.set PLACE_END, 0x70 + 32 * 4
.endif
.ifdef WHOLE
.set PLACE, 1
.set PLACE_SEGMENT, 0x2000
.set PLACE_ENTRY, 0
.set PLACE_END, 0x9000
.endif

# Loads sector EAX at ES:0 and moves ES past it; starts the file after the last sector
# it is loaded with. CX and EAX are lost.
.macro load_sector
    xorw %bx, %bx
    call read_one
    movw %es, %ax
.ifdef DOS
    addb $32, %al                       # AH is 0
    movw %ax, %es
    cmpb $PLACE_END, %al
    je start
.else
    addw $32, %ax
    movw %ax, %es
.ifdef PLACE
    cmpw $PLACE_END, %ax
    je start
.else
    decw sector_limit
    jz start
.endif
.endif
.endm

# Starts the loaded file.
.macro start_file
    movb DRIVE_FIELD(%bp), %dl
.ifdef PLACE
    ljmp $PLACE_SEGMENT, $PLACE_ENTRY
.else
    ljmp *entry_offset
.endif
.endm

# Looks for the name in the directory sector EAX: the first entry that bears it and is
# neither a directory nor a volume label is loaded; the end of the directory ends the
# search.
.macro look_in_sector
    movw $DIR_BUFFER, %bx
    call read_one
    movw %bx, %di
1:  cmpb %bl, (%di)                     # BL is 0: a free entry ends the directory
    je missing
    movw $names, %si
    movw $11, %cx
    pushw %di
    repe cmpsb
    popw %di
    jne 2f
    testb $0x18, 11(%di)
    jz found
2:  addw $32, %di
    jns 1b
.endm

# The directory entry at DI names the file: EAX becomes its first cluster, ES the
# segment it is loaded at.
.macro found_file
found:
.ifdef FAT32
    pushw 20(%di)
    pushw 26(%di)
    popl %eax
.else
    movzwl 26(%di), %eax
.endif
.ifdef PLACE
    pushw $PLACE_SEGMENT
    popw %es
.else
    movw load_segment, %es
.endif
.endm

_start:
    cli
    # EAX's high half stays 0 for the FAT12/16 sums below.
    xorl %eax, %eax
    movw %ax, %ss
    movw $0x7c00, %sp
    movw %sp, %bp
    movw %ax, %ds
    movw %ax, %es
    sti
    cld
    movb %dl, DRIVE_FIELD(%bp)
    # Without extended reads (an old BIOS, a floppy) sectors are read by cylinder,
    # head and sector of the parameter block's geometry.
    movb $0x41, %ah
    movw $0x55aa, %bx
    int $0x13
    pushw %bx                           # EXTENDED

.ifdef STUB

# FAT32's DOS template: its long texts leave no room for the loader, which it keeps in
# its second code sector. This reads that sector (when the reserved area holds one
# and it ends in 55 AA) to SECOND_CODE and runs it; the loader there is linked at
# that address and carries the same texts.
    cmpw $SECOND_SECTOR, RESERVED_SECTORS(%bp)
    jbe missing
    movl HIDDEN_SECTORS(%bp), %eax
    addl $SECOND_SECTOR, %eax
    movw $SECOND_CODE, %bx
    call read_one
    cmpw $0xaa55, SECOND_CODE + 510
    jne missing
    movb DRIVE_FIELD(%bp), %dl
    jmp SECOND_CODE

.else

    movzwl RESERVED_SECTORS(%bp), %ebx
    addl HIDDEN_SECTORS(%bp), %ebx
    pushl %ebx                          # FAT_START
.ifdef FAT32
    movl FAT_SECTORS32(%bp), %eax
    movzbl FAT_COPIES(%bp), %ecx
    mull %ecx
    addl %ebx, %eax
    pushl %eax                          # DATA_START
    pushw $8192                         # CLUSTERS_LEFT
    # The root directory is a cluster chain, walked with `look`.
    movl ROOT_CLUSTER(%bp), %eax
    movw $look, %si
    call walk
.else
    # At most 255 copies of at most 256 sectors: a FAT16 table of 65524 clusters
    # needs 256.
    movzbl FAT_COPIES(%bp), %eax        # int 0x13 may have changed all of EAX
    mulw FAT_SECTORS16(%bp)
    addl %ebx, %eax                     # the root directory's first sector
    # The writer gives the root whole sectors of 16 entries.
    movzwl ROOT_ENTRIES(%bp), %ecx
    shrw $4, %cx                        # and its sectors
    leal (%eax,%ecx), %edx
    pushl %edx                          # DATA_START
    pushw $4                            # NIBBLES
    pushw $0xfff8                       # END_MARK
    # The writer names FAT12 in the parameter block by the count of clusters: its
    # end mark is 0FF8, its entries 3 half-bytes (END_MARK's high byte and NIBBLES'
    # low byte are one word).
    cmpb $'2', KIND_DIGIT(%bp)
    jne look
    movw $0x030f, END_MARK+1(%bp)
    # The root directory is a run of sectors: one a turn.
look:
    pushal
    look_in_sector
    popal
    incl %eax
    loop look
.endif

.endif

# The search ends here without the file; the texts and the sector reads lie close by
# so that short jumps reach them.
missing:
    movw shown, %si
    .byte 0x66, 0xa9                    # test eax with the next 4 bytes: skips them
failed:
    movw other, %si
say:
    lodsb
    testb %al, %al
    jz 1f
    movb $0x0e, %ah
    xorw %bx, %bx
    int $0x10
    jmp say
1:  cbw
    int $0x16
    int $0x19
2:  jmp 2b                              # a BIOS that returns has nothing left to try

# Reads CX sectors (one for read_one; FAT32 reads one only) from sector EAX of the
# drive into ES:BX; AX, DX and (FAT12/16) SI are lost.
read_one:
.ifdef FAT32
    pushw %si
.else
    movw $1, %cx
read:
.endif
    cmpb $0xaa, EXTENDED+1(%bp)
    jne 1f
    pushw %ds                           # DS is 0: the high half of the sector
    pushw %ds
    pushl %eax
    pushw %es
    pushw %bx
.ifdef FAT32
    pushw $1
.else
    pushw %cx
.endif
    pushw $0x10
    movw %sp, %si
    movb $0x42, %ah
    movb DRIVE_FIELD(%bp), %dl
    int $0x13
    leaw 16(%si), %sp
2:
.ifdef FAT32
    popw %si
.endif
    jc failed
    ret
    # The cylinder (below 1024, else the read fails), head and sector of EAX, the
    # count in AL. A table read of two sectors stays in one track on the floppies
    # whose BIOS lacks extended reads.
1:
.ifndef FAT32
    pushw %cx
.endif
    pushl %eax
    movw SECTORS_PER_TRACK(%bp), %ax
    mulw HEADS(%bp)                     # a cylinder's sectors (256 heads too)
    xchgw %ax, %si
    popw %ax
    popw %dx
    divw %si                            # AX: cylinder, DX: sector in it
    cmpw $1024, %ax
    jae failed
    xchgw %ax, %dx
    divb SECTORS_PER_TRACK(%bp)         # AL: head, AH: sector in the track
    movb %ah, %cl
    incb %cl
    movb %dl, %ch
    shlb $6, %dh
    orb %dh, %cl
    movb %al, %dh
.ifdef FAT32
    movw $0x0201, %ax
.else
    popw %ax
    movb $2, %ah
.endif
    movb DRIVE_FIELD(%bp), %dl
    int $0x13
    jmp 2b

.ifndef STUB

# FAT12/16 finds its file and walks its chain; FAT32's walk comes first, close to the
# texts it jumps to.
.ifndef FAT32
    found_file
.endif

# Loads each sector of the chain from cluster EAX (FAT32: calls SI with each). A chain
# that runs into a free cluster is a missing file; its end starts the file (FAT32:
# returns, as the root directory is walked too).
walk:
.ifdef FAT32
    # A damaged table may make the root chain a loop. A directory holds at most 65536
    # entries, 4096 clusters of one sector, and a file is loaded up to its sector
    # limit: beyond 8192 clusters in all the walks count as a failed read.
    decw CLUSTERS_LEFT(%bp)
    jz failed
    cmpl $2, %eax
    jb missing
    cmpl $0x0ffffff8, %eax
    jae 3f
.else
    cmpw $2, %ax
    jb missing
    cmpw END_MARK(%bp), %ax
    jae start
.endif
    pushl %eax
.ifdef FAT32
    decl %eax
    decl %eax
.else
    decw %ax                            # EAX's high half is 0
    decw %ax
.endif
    movzbl SECTORS_PER_CLUSTER(%bp), %ecx
    mull %ecx
    addl DATA_START(%bp), %eax
1:  pushal
.ifdef FAT32
    call *%si
.else
    load_sector
.endif
    popal
    incl %eax
    loop 1b
    popl %eax
    # The table entry of cluster EAX becomes EAX.
    pushw %es
.ifdef FAT32
    pushw %ds
    popw %es
    movw %ax, %di
    andw $127, %di
    shlw $2, %di                        # the entry's place in its sector
    shrl $7, %eax
    addl FAT_START(%bp), %eax
    movw $FAT_BUFFER, %bx
    call read_one
    andb $0x0f, FAT_BUFFER+3(%di)       # the high 4 bits are not the entry's
    movl FAT_BUFFER(%di), %eax
.else
    # The entry's place in half-bytes: its sector, then its half-byte in that sector
    # (odd only for an odd FAT12 cluster, whose entry is the high 12 bits).
    mulw NIBBLES(%bp)
    movw $1024, %bx
    divw %bx
    movw %dx, %di
    addl FAT_START(%bp), %eax
    # The two sectors go to 400:400, FAT_BUFFER12.
    pushw %bx
    popw %es
    movb $2, %cl                        # CX is 0 after the loop
    call read
    shrw $1, %di
    movzwl FAT_BUFFER12(%di), %eax
    jnc 1f
    shrw $4, %ax
1:  andb END_MARK+1(%bp), %ah           # FAT12: 0F, the entry's 12 bits
.endif
    popw %es
    jmp walk
.ifdef FAT32
3:  ret
look:
    look_in_sector
    ret
    found_file
    movw $store, %si
    call walk
start:
    start_file
store:
    load_sector
    ret
.else
start:
    start_file
.endif

.endif

data:
.ifdef PLACE
.set shown, data
.set other, data + 2
.set names, data + 4
.else
.set entry_offset, data
.set load_segment, data + 2
.set sector_limit, data + 4
.set shown, data + 6
.set other, data + 8
.set names, data + 10
.endif

.endif
