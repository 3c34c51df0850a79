# Boot code of the FAT boot templates: prints the message that follows it, waits for
# a key and hands the machine back to the BIOS (int 0x19 tries the next boot device).
# It runs wherever it was loaded: the message is found relative to the code, and the
# data segment is the code segment.
.code16
.text
.globl _start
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
    addw $(message - here), %si
next:
    lodsb
    testb %al, %al
    jz done
    movb $0x0e, %ah
    movw $0x0007, %bx
    int $0x10
    jmp next
done:
    xorb %ah, %ah
    int $0x16
    int $0x19
halt:
    hlt
    jmp halt
message:
