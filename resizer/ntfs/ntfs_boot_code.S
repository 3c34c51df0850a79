# The boot area of a new NTFS volume: its boot sector and the loader in sectors 1 to 6,
# which starts the NT loader "NTLDR" from the root directory.
#
# The BIOS (or a partition boot record) loads the boot sector at 0:7C00 and jumps to it
# with the drive in DL. The boot sector reads the volume's sectors 1 to 6 behind itself
# (7E00-89FF) and runs them when they end in the loader's mark. The loader reads the
# master file table's first record straight from the cluster the boot sector names and
# keeps its $DATA run list, through which every other record is found; it looks for
# NTLDR (in any of its name spaces, case not minded) in the root directory's index: the
# entries of $INDEX_ROOT, then every index block of $INDEX_ALLOCATION that the root's
# $BITMAP marks in use. The file's unnamed $DATA (its pieces in the records its
# attribute list names, when the base record has one) is loaded at 2000:0 (its first
# 448 KiB at most, up to 9000:0; what lies past its initialized size as zeros) and
# entered there with DL the drive, the NT loader's convention.
#
# Records and index blocks get their update sequences put back; a record, a block or a
# run list that does not hold is a failed read. What is shown: "A disk read error
# occurred" for a failed read, "NTLDR is missing" when no entry names a usable file (or
# the file has no unnamed $DATA), "NTLDR is compressed" for a compressed or encrypted
# $DATA, each followed by "Press Ctrl+Alt+Del to restart"; then the code halts with
# interrupts on, so that the BIOS takes the three keys.
#
# Sectors are read with the BIOS's extended read (int 0x13, AH 0x42) at their number in
# the volume plus the hidden sectors, so any place below 2 TiB is reached. The code asks
# first (AH 0x41) and, without extended reads (an old BIOS), reads one sector at a time
# by cylinder, head and sector of the parameter block's geometry (AH 0x02), which
# reaches the first 1024 cylinders. Run lists are
# walked from their start for each sector: slow on long lists, but short code. Buffers,
# all below 64 KiB: variables at 8A00, the MFT's first record at 9000, the root
# directory's record at A000, the candidate file's record at B000 (records of at most
# 4 KiB), an index block at C000 (at most 16 KiB; once the file is chosen, the records
# of its further pieces; a list of the file's attributes that lies out of its record,
# at most 4 KiB, goes to A000). The stack lies below 7C00. The MFT's own $DATA must be
# whole in its first record.
#
# The image is the 3284 bytes a formatting writer copies to the start of the volume: the
# parameter block holds only its fixed fields, the writer fills in the rest.
# make_ntfs_boot_code.sh links it at 7C00.

.code16
.text
.globl _start

# Parameter-block fields, relative to BP = 7C00.
.set SECTORS_PER_CLUSTER, 0x0D
.set SECTORS_PER_TRACK, 0x18
.set HEADS, 0x1A
.set HIDDEN_SECTORS, 0x1C
.set DRIVE_FIELD, 0x24
.set MFT_CLUSTER, 0x30
.set RECORD_CLUSTERS, 0x40

# Variables.
.set VARS, 0x8a00
.set RECORD_SECTORS, VARS        # word: sectors of a FILE record
.set MFT_DATA, VARS + 2          # word: the MFT's $DATA in MFT_BUFFER
.set BLOCK_SECTORS, VARS + 4     # word: sectors of an index block
.set INDEX_ALLOCATION, VARS + 6  # word: the root's $INDEX_ALLOCATION in ROOT_BUFFER
.set BLOCK_BITMAP, VARS + 8      # word: the value of the root's $BITMAP, or 0
.set BLOCK_INDEX, VARS + 10      # word: the index block looked at
.set BLOCK_SECTOR, VARS + 12     # dword: its first sector in $INDEX_ALLOCATION
.set LIST_AT, VARS + 16          # word: the next entry of the file's attribute list
.set LIST_END, VARS + 18         # word: the end of that list
.set TO_LOAD, VARS + 20          # word: sectors of the file to load
.set LOADED, VARS + 22           # word: sectors of it loaded
.set INITIALIZED, VARS + 24      # dword: its initialized size
.set EXTENDED, VARS + 28         # word: AA55 when the BIOS has extended reads
.set MFT_BUFFER, 0x9000
.set ROOT_BUFFER, 0xa000
.set FILE_BUFFER, 0xb000
.set BLOCK_BUFFER, 0xc000
.set MOST_RECORD_SECTORS, 8
.set MOST_BLOCK_SECTORS, 32
.set MOST_LIST_BYTES, 4096
.set LOAD_SEGMENT, 0x2000
.set MOST_LOADED, (0x9000 - LOAD_SEGMENT) * 16

.set ROOT_RECORD, 5
.set ATTR_LIST, 0x20
.set ATTR_DATA, 0x80
.set ATTR_INDEX_ROOT, 0x90
.set ATTR_INDEX_ALLOCATION, 0xa0
.set ATTR_BITMAP, 0xb0
.set FILE_MAGIC, 0x454c4946      # "FILE"
.set INDX_MAGIC, 0x58444e49      # "INDX"
.set LOADER_MARK, 0xaa55         # the loader's last word

_start:
    .byte 0xeb, 0x52, 0x90
    .ascii "NTFS    "
    .word 512                    # 0x0B bytes per sector
    .org 0x15
    .byte 0xf8                   # media descriptor
    .org DRIVE_FIELD
    .byte 0x80, 0, 0x80
    .org 0x44
    .byte 8                      # clusters per index block
    .org 0x54

boot:
    cli
    xorw %ax, %ax
    movw %ax, %ss
    movw $0x7c00, %sp
    movw %ax, %ds
    movw %ax, %es
    sti
    cld
    ljmp $0, $1f
1:  movw $0x7c00, %bp
    movb %dl, DRIVE_FIELD(%bp)
    movb $0x41, %ah
    movw $0x55aa, %bx
    int $0x13
    movw %bx, EXTENDED
    movl $1, %eax
    movw $loader, %bx
    movw $6, %cx
    call read
    # A boot area too short for the loader has other data there.
    cmpw $LOADER_MARK, loader_mark
    jne failed
    jmp loader

# Reads CX sectors from sector EAX of the volume into ES:BX.
read:
    pushal
    addl HIDDEN_SECTORS(%bp), %eax
    cmpb $0xaa, EXTENDED + 1
    jne read_chs
    pushl $0
    pushl %eax
    pushw %es
    pushw %bx
    pushw %cx
    pushw $0x10
    movw %sp, %si
    movb $0x42, %ah
    movb DRIVE_FIELD(%bp), %dl
    int $0x13
    jc failed
    addw $16, %sp
    popal
    ret

# Without extended reads: each sector by its cylinder (below 1024, else the read fails),
# head and sector, the buffer's segment moved on by a sector each time.
read_chs:
    pushw %es
1:  pushal
    xorl %edx, %edx
    movzwl SECTORS_PER_TRACK(%bp), %esi
    divl %esi                    # EAX: track, DX: sector in it
    movw %dx, %cx
    incw %cx
    xorl %edx, %edx
    movzwl HEADS(%bp), %esi
    divl %esi                    # EAX: cylinder, DX: head
    cmpl $1024, %eax
    jae failed
    movb %dl, %dh
    movb %al, %ch
    shlb $6, %ah
    orb %ah, %cl
    movw $0x0201, %ax
    movb DRIVE_FIELD(%bp), %dl
    int $0x13
    jc failed
    popal
    incl %eax
    movw %es, %si
    addw $0x20, %si
    movw %si, %es
    loop 1b
    popw %es
    popal
    ret

failed:
    movw $read_error, %si
    jmp say
missing:
    movw $missing_text, %si
    jmp say
compressed:
    movw $compressed_text, %si
say:
    call print
    movw $restart_text, %si
    call print
1:  sti
    hlt
    jmp 1b

# Prints the NUL-terminated text at SI.
print:
    lodsb
    testb %al, %al
    jz 1f
    movb $0x0e, %ah
    movw $0x0007, %bx
    int $0x10
    jmp print
1:  ret

read_error:
    .asciz "\r\nA disk read error occurred"
missing_text:
    .asciz "\r\nNTLDR is missing"
compressed_text:
    .asciz "\r\nNTLDR is compressed"
restart_text:
    .asciz "\r\nPress Ctrl+Alt+Del to restart\r\n"

    .org 510
    .byte 0x55, 0xaa

# Sector 1 on.
loader:
    # The record size: clusters, or (a negative count) a power of two bytes.
    movsbw RECORD_CLUSTERS(%bp), %cx
    movzbw SECTORS_PER_CLUSTER(%bp), %ax
    testw %cx, %cx
    jg 1f
    negw %cx
    movw $1, %ax
    shlw %cl, %ax
    shrw $9, %ax
    jmp 2f
1:  mulw %cx
2:  decw %ax
    cmpw $MOST_RECORD_SECTORS - 1, %ax
    ja failed
    incw %ax
    movw %ax, RECORD_SECTORS

    # The MFT's first record, from the cluster the boot sector names.
    movl MFT_CLUSTER(%bp), %eax
    movzbl SECTORS_PER_CLUSTER(%bp), %ecx
    mull %ecx
    movw RECORD_SECTORS, %cx
    movw $MFT_BUFFER >> 4, %bx
    movw %bx, %es
    xorw %bx, %bx
    call read
    movw $MFT_BUFFER, %bx
    call record_fixup
    movl $ATTR_DATA, %eax
    xorb %cl, %cl
    call find_attr
    jc failed
    cmpb $0, 8(%si)
    je failed
    movw %si, MFT_DATA

    # The root directory: the entries of its index root first.
    movl $ROOT_RECORD, %eax
    movw $ROOT_BUFFER, %bx
    call read_record
    movl $ATTR_INDEX_ROOT, %eax
    movb $4, %cl
    call find_attr
    jc missing
    movw %si, %di
    addw 0x14(%si), %di
    movl 8(%di), %eax
    shrl $9, %eax
    decl %eax
    cmpl $MOST_BLOCK_SECTORS - 1, %eax
    ja failed
    incw %ax
    movw %ax, BLOCK_SECTORS
    addw $0x10, %di
    call scan_node

    # Then the index blocks in use.
    movl $ATTR_BITMAP, %eax
    movb $4, %cl
    call find_attr
    movw $0, BLOCK_BITMAP
    jc 1f
    cmpb $0, 8(%si)
    jne 1f
    movw 0x14(%si), %ax
    addw %si, %ax
    movw %ax, BLOCK_BITMAP
1:  movl $ATTR_INDEX_ALLOCATION, %eax
    call find_attr
    jc missing
    cmpb $0, 8(%si)
    je missing
    movw %si, INDEX_ALLOCATION
    xorl %eax, %eax
    movl %eax, BLOCK_SECTOR
    movw %ax, BLOCK_INDEX
next_block:
    movl BLOCK_SECTOR, %eax
    movw INDEX_ALLOCATION, %si
    movl 0x30(%si), %edx
    shrl $9, %edx
    cmpl %edx, %eax
    jae missing
    movw BLOCK_BITMAP, %di
    testw %di, %di
    jz 1f
    movw BLOCK_INDEX, %cx
    btw %cx, (%di)
    jnc 2f
1:  movw $BLOCK_BUFFER >> 4, %bx
    movw %bx, %es
    movw BLOCK_SECTORS, %cx
    call read_attr
    movw $BLOCK_BUFFER, %bx
    movl $INDX_MAGIC, %eax
    cmpl %eax, (%bx)
    jne 2f
    movw BLOCK_SECTORS, %cx
    call fixup
    leaw 0x18(%bx), %di
    call scan_node
2:  movzwl BLOCK_SECTORS, %eax
    addl %eax, BLOCK_SECTOR
    incw BLOCK_INDEX
    jmp next_block

# Looks through the entries of the index node whose header is at DI for NTLDR and starts
# the first that names a usable file.
scan_node:
    movw %di, %si
    addw (%di), %si
    movw %di, %dx
    addw 4(%di), %dx
1:  leaw 0x10(%si), %ax
    cmpw %dx, %ax
    ja 9f
    testb $2, 0x0c(%si)
    jnz 9f
    cmpb $5, 0x50(%si)
    jne 4f
    pushw %si
    addw $0x52, %si
    movw $ntldr, %di
    movw $5, %cx
2:  lodsw
    cmpb $'a', %al
    jb 3f
    cmpb $'z', %al
    ja 3f
    subb $0x20, %al
3:  cmpb (%di), %al
    jne 5f
    testb %ah, %ah
    jnz 5f
    incw %di
    loop 2b
5:  popw %si
    testw %cx, %cx
    jnz 4f
    call try_file
4:  movw 8(%si), %ax
    testw %ax, %ax
    jz 9f
    addw %ax, %si
    jnc 1b
9:  ret

ntldr:
    .ascii "NTLDR"

# Starts the file the index entry at SI names, unless its record is not in use, is a
# directory or an extension record, or has another sequence number than the entry's
# reference; then returns.
try_file:
    pushal
    cmpw $0, 4(%si)
    jne 9f
    pushw 6(%si)
    movl (%si), %eax
    movw $FILE_BUFFER, %bx
    call read_record
    popw %ax
    cmpw %ax, 0x10(%bx)
    jne 9f
    movb 0x16(%bx), %al
    andb $3, %al
    cmpb $1, %al
    jne 9f
    cmpl $0, 0x20(%bx)
    jne 9f

    # Its attribute list, when it has one, names the records of further pieces of
    # $DATA (or of all of it).
    xorw %ax, %ax
    movw %ax, LIST_AT
    movw %ax, LIST_END
    movw %ax, LOADED
    movl $ATTR_LIST, %eax
    xorb %cl, %cl
    call find_attr
    jc 1f
    cmpb $0, 8(%si)
    jne 2f
    movw 0x14(%si), %ax
    addw %si, %ax
    movw %ax, LIST_AT
    addw 0x10(%si), %ax
    movw %ax, LIST_END
    jmp 1f
    # A list out of the record is read to ROOT_BUFFER, which the search needs no more.
2:  movl 0x30(%si), %eax
    cmpl $MOST_LIST_BYTES, %eax
    ja failed
    movw $ROOT_BUFFER, LIST_AT
    movw %ax, %cx
    addw $ROOT_BUFFER, %ax
    movw %ax, LIST_END
    addw $511, %cx
    shrw $9, %cx
    jcxz 1f
    movw $ROOT_BUFFER >> 4, %ax
    movw %ax, %es
    xorl %eax, %eax
    call read_attr
1:  movl $ATTR_DATA, %eax
    xorb %cl, %cl
    call find_attr
    jnc 1f
    call next_piece
    jc missing
1:  testw $0x4001, 0x0c(%si)
    jnz compressed
    movw $LOAD_SEGMENT, %ax
    movw %ax, %es
    cmpb $0, 8(%si)
    jne 1f
    # A resident value is copied out of the record.
    movw 0x10(%si), %cx
    testw %cx, %cx
    jz missing
    addw 0x14(%si), %si
    xorw %di, %di
    rep movsb
    jmp start
1:  movl 0x30(%si), %eax
    cmpl $0, 0x34(%si)
    jne 2f
    cmpl $MOST_LOADED, %eax
    jbe 3f
2:  movl $MOST_LOADED, %eax
3:  addl $511, %eax
    shrl $9, %eax
    movw %ax, TO_LOAD
    testw %ax, %ax
    jz 8f
    movl 0x38(%si), %eax
    movl %eax, INITIALIZED
4:  call load_piece
    call next_piece
    jnc 4b
    movw LOADED, %ax
    cmpw TO_LOAD, %ax
    jb failed
    # What lies past the initialized size reads as zeros, whatever its clusters hold.
    movl INITIALIZED, %eax
    movzwl LOADED, %ecx
    shll $9, %ecx
    subl %eax, %ecx
    jbe start
    movw %ax, %di
    andw $15, %di
    shrl $4, %eax
    addw $LOAD_SEGMENT, %ax
    movw %ax, %es
5:  movl $0x8000, %edx
    cmpl %edx, %ecx
    jae 6f
    movl %ecx, %edx
6:  subl %edx, %ecx
    pushl %ecx
    movw %dx, %cx
    xorb %al, %al
    rep stosb
    popl %ecx
    movw %es, %ax
    addw $0x800, %ax
    movw %ax, %es
    subw $0x8000, %di
    testl %ecx, %ecx
    jnz 5b
start:
    movb DRIVE_FIELD(%bp), %dl
    ljmp $LOAD_SEGMENT, $0
8:  jmp missing
9:  popal
    ret

# Loads the sectors of the piece of $DATA at SI that lie past those loaded so far, up to
# the sectors to load.
load_piece:
    cmpb $0, 8(%si)
    je failed
    movl 0x18(%si), %eax
    incl %eax
    movzbl SECTORS_PER_CLUSTER(%bp), %ecx
    mull %ecx
    movzwl TO_LOAD, %ecx
    cmpl %ecx, %eax
    jbe 1f
    movl %ecx, %eax
1:  movzwl LOADED, %ecx
    subl %ecx, %eax
    jbe 2f
    xchgl %eax, %ecx
    addw %cx, LOADED
    call read_attr
2:  ret

# The next piece of the unnamed $DATA the attribute list names, read with its record to
# BLOCK_BUFFER, in SI; carry set when there is none. ES is kept. A record the entry's
# reference does not name (not in use, or of another sequence number) is a failed read.
next_piece:
    movw LIST_AT, %di
    cmpw LIST_END, %di
    jae 8f
    movw 4(%di), %ax
    testw %ax, %ax
    jz 8f
    addw %di, %ax
    movw %ax, LIST_AT
    cmpl $ATTR_DATA, (%di)
    jne next_piece
    cmpb $0, 6(%di)
    jne next_piece
    cmpw $0, 0x14(%di)
    jne failed
    pushw %es
    pushl 8(%di)
    pushw 0x16(%di)
    movl 0x10(%di), %eax
    movw $BLOCK_BUFFER, %bx
    call read_record
    # A record reused since the list was written holds another file's data.
    popw %ax
    cmpw %ax, 0x10(%bx)
    jne failed
    testb $1, 0x16(%bx)
    jz failed
    movl $ATTR_DATA, %eax
    xorb %cl, %cl
    popl %edx
    call find_piece
    popw %es
    jc failed
    ret
8:  stc
    ret

# Reads FILE record EAX through the MFT's run list to BX (a multiple of 16) and puts its
# update sequence back.
read_record:
    pushw %bx
    movzwl RECORD_SECTORS, %ecx
    mull %ecx
    shrw $4, %bx
    movw %bx, %es
    movw MFT_DATA, %si
    call read_attr
    popw %bx
record_fixup:
    movl $FILE_MAGIC, %eax
    movw RECORD_SECTORS, %cx
# Checks that the structure at BX bears magic EAX and an update sequence of CX sectors,
# and puts back the last words of its sectors that the sequence saved.
fixup:
    cmpl %eax, (%bx)
    jne failed
    movw 4(%bx), %si
    addw %bx, %si
    movw %cx, %ax
    incw %ax
    cmpw 6(%bx), %ax
    jne failed
    lodsw
    movw %bx, %di
1:  addw $512, %di
    cmpw %ax, -2(%di)
    jne failed
    movw (%si), %dx
    movw %dx, -2(%di)
    incw %si
    incw %si
    loop 1b
    ret

# The attribute of type EAX with a name of CL units in the record at BX, in SI; carry
# set when there is none. `find_attr` wants the first piece of a non-resident one (or a
# resident one), `find_piece` the piece whose lowest VCN is EDX: a record may hold
# several pieces of one stream.
find_attr:
    xorl %edx, %edx
find_piece:
    movw %bx, %si
    addw 0x14(%bx), %si
    movw %bx, %di
    addw 0x18(%bx), %di
1:  cmpw %di, %si
    jae 3f
    cmpl $0xffffffff, (%si)
    je 3f
    cmpl %eax, (%si)
    jne 2f
    cmpb %cl, 9(%si)
    jne 2f
    cmpb $0, 8(%si)
    je 5f
    cmpl %edx, 0x10(%si)
    je 4f
    jmp 2f
5:  testl %edx, %edx
    jz 4f
2:  cmpw $0, 4(%si)
    je 3f
    addw 4(%si), %si
    jnc 1b
3:  stc
4:  ret

# Reads CX sectors of the stream of the non-resident attribute at SI, from its sector EAX
# on, to ES:0 and on, moving ES past them; sparse clusters read as zeros.
read_attr:
    pushal
    xorl %edx, %edx
    movzbl SECTORS_PER_CLUSTER(%bp), %ebx
    divl %ebx
    pushl %edx
    call lookup
    popl %ecx
    jc 1f
    mull %ebx
    addl %ecx, %eax
    xorw %bx, %bx
    movw $1, %cx
    call read
    jmp 2f
1:  xorw %di, %di
    movw $256, %cx
    xorw %ax, %ax
    rep stosw
2:  movw %es, %ax
    addw $32, %ax
    movw %ax, %es
    popal
    incl %eax
    loop read_attr
    ret

# The cluster of virtual cluster EAX of the non-resident attribute at SI, in EAX; carry
# set when it lies in a sparse run. A cluster the runs do not reach is a failed read.
lookup:
    pushw %si
    pushw %di
    pushl %ebx
    pushl %ecx
    pushl %edx
    movl %eax, %edx
    subl 0x10(%si), %edx
    jb failed
    xorl %ebx, %ebx
    addw 0x20(%si), %si
1:  movzbw (%si), %cx
    incw %si
    testw %cx, %cx
    jz failed
    pushw %cx
    andb $15, %cl
    call unsigned_number
    popw %cx
    shrw $4, %cx
    pushw %cx
    pushl %eax
    call signed_number
    popl %ecx
    popw %di
    testw %di, %di
    jz 2f
    addl %eax, %ebx
2:  cmpl %ecx, %edx
    jb 3f
    subl %ecx, %edx
    jmp 1b
3:  leal (%ebx,%edx), %eax
    cmpw $1, %di
    popl %edx
    popl %ecx
    popl %ebx
    popw %di
    popw %si
    ret

# The little-endian number of CX bytes at SI in EAX (bytes beyond the fourth shift out),
# SI moved past it: `signed_number` extends its sign. CX and DI are lost.
signed_number:
    addw %cx, %si
    movsbl -1(%si), %eax
    sarl $31, %eax
    jmp 1f
unsigned_number:
    addw %cx, %si
    xorl %eax, %eax
1:  jcxz 3f
    movw %si, %di
2:  decw %di
    shll $8, %eax
    movb (%di), %al
    loop 2b
3:  ret

    .org 3282
loader_mark:
    .word LOADER_MARK
