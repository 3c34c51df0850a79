.code16
.text
.globl _start
_start:
    cli
    xorw %ax, %ax
    movw %ax, %ds
    movw %ax, %es
    movw %ax, %ss
    movw $0x7c00, %sp
    sti
    cld
    movw $0x7c00, %si
    movw $0x0600, %di
    movw $256, %cx
    rep movsw
    ljmp $0, $(0x600 + relocated - _start)
relocated:
    movb %dl, (0x600 + drive - _start)
    movw $(0x600 + prompt - _start), %si
    call print
    xorb %ah, %ah
    int $0x1a
    movw %dx, %bx
    addw $36, %bx               # about two seconds
wait_key:
    movb $1, %ah
    int $0x16
    jnz floppy
    xorb %ah, %ah
    int $0x1a
    cmpw %bx, %dx
    jb wait_key
    movw $(0x600 + 446), %si
    movw $4, %cx
find_active:
    testb $0x80, (%si)
    jnz found
    addw $16, %si
    loop find_active
    movb $'1', %al
    jmp error
found:
    movb (0x600 + drive - _start), %dl
    movw %si, %bp
    movw $0x55aa, %bx
    movb $0x41, %ah
    int $0x13
    jc chs_read
    cmpw $0xaa55, %bx
    jne chs_read
    movw 8(%bp), %ax
    movw %ax, (0x600 + dap_lba - _start)
    movw 10(%bp), %ax
    movw %ax, (0x600 + dap_lba + 2 - _start)
    movw $(0x600 + dap - _start), %si
    movb $0x42, %ah
    int $0x13
    jc read_error
    jmp check
chs_read:
    movb 1(%bp), %dh
    movw 2(%bp), %cx
    movw $0x7c00, %bx
    movw $0x0201, %ax
    int $0x13
    jc read_error
check:
    cmpw $0xaa55, (0x7dfe)
    jne no_system
    movw %bp, %si
    movb (0x600 + drive - _start), %dl
    ljmp $0, $0x7c00
floppy:
    xorb %ah, %ah
    int $0x16
    xorw %dx, %dx
    movw $0x0001, %cx
    movw $0x7c00, %bx
    movw $0x0201, %ax
    int $0x13
    jc read_error
    cmpw $0xaa55, (0x7dfe)
    jne no_system
    ljmp $0, $0x7c00
read_error:
    movb $'2', %al
    jmp error
no_system:
    movb $'3', %al
error:
    movb %al, (0x600 + code - _start)
    movw $(0x600 + message - _start), %si
    call print
halt:
    hlt
    jmp halt
print:
    lodsb
    testb %al, %al
    jz print_done
    movb $0x0e, %ah
    movw $7, %bx
    int $0x10
    jmp print
print_done:
    ret
dap:
    .byte 16, 0
    .word 1
    .word 0x7c00, 0
dap_lba:
    .long 0, 0
drive:
    .byte 0x80
prompt:
    .asciz "Press a key to boot from floppy\r\n"
message:
    .ascii "MBR Error "
code:
    .asciz "0\r\n"
