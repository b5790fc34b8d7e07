// PCHECK.COM: the processor check of TRACKDUP.EXE on FLAGS words given on the command line
// as HHHH:HHHH pairs (read back after clearing bits 12-15, after setting bits 12-14). It
// prints Y (older than a 386) or N for each pair, then " 386" when the check passes on the
// processor it runs on, then gives the last pair to the refusal, which ends the program.
        .code16
        .text
        .globl _start
_start:
        movw $0x81, %si                 // the command tail, ending in CR
.Lnext_pair:
        lodsb
        cmpb $' ', %al
        je .Lnext_pair
        cmpb $0x0D, %al
        je .Lthis_processor
        decw %si
        call ReadHexWord
        pushw %ax
        incw %si                        // the colon
        call ReadHexWord
        movw %ax, %bx
        popw %ax
        movw %ax, LastAx
        movw %bx, LastBx
        call ProcessorIsBefore386
        movb $'N', %dl
        jnc .Lprint
        movb $'Y', %dl
.Lprint:
        movb $0x02, %ah
        int $0x21
        jmp .Lnext_pair
.Lthis_processor:
        call RefuseProcessorBefore386
        movw $.Lpassed, %dx
        movb $0x09, %ah
        int $0x21
        movw LastAx, %ax
        movw LastBx, %bx
        call RefuseFlagsBefore386
        movw $0x4C00, %ax
        int $0x21

// Four hex digits (0-9, A-F) at DS:SI into AX.
ReadHexWord:
        xorw %dx, %dx
        movw $4, %cx
.Ldigit:
        lodsb
        subb $'0', %al
        cmpb $9, %al
        jbe .Lvalue
        subb $('A' - '0' - 10), %al
.Lvalue:
        shlw $4, %dx
        orb %al, %dl
        loop .Ldigit
        movw %dx, %ax
        ret

.Lpassed:
        .ascii " 386\r\n$"
LastAx: .word 0
LastBx: .word 0
